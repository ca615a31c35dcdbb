#pragma once

#include "FlashBootloader.h"

#include <QByteArray>
#include <QString>

// The T8 adapter in its upgrade mode, on the shared bootloader core with the T8 report: byte 1
// is 0x04, then an 8-bit code, a 32-bit address, a 16-bit count and up to 56 data bytes. It
// erases address ranges (0x55 with the start and length as data, answered 0x59), reads and
// writes flash (answered 0x58 with the bytes now stored), and keeps a boot flag that 0x5D
// reports and 0x5C sets (no reply). Reads also reach the 32-byte unique identifier area at
// 0x1FFFF7E8. The flash holds the bootloader below 0x08004000, the hardware block there (both
// protected), the information block at 0x08004100, an auxiliary block at 0x08004200 and the
// application from 0x08005000. It enumerates as 0xB275, or 0xB270 for the first generation.
class T8Bootloader : public FlashBootloader
{
public:
    static constexpr quint16 BootProductId = 0xB275;
    static constexpr quint16 BootV1ProductId = 0xB270;
    static constexpr quint32 HardwareAddress = 0x08004000;
    static constexpr quint32 InfoAddress = 0x08004100;
    static constexpr quint32 AuxiliaryAddress = 0x08004200;
    static constexpr int BlockSize = 256;
    static constexpr quint32 ApplicationAddress = 0x08005000;
    static constexpr quint32 UniqueIdAddress = 0x1FFFF7E8;
    static constexpr int UniqueIdAreaSize = 32;
    static constexpr int MaxData = 56;
    static constexpr quint8 Marker = 0x04;
    static constexpr quint32 BootFlagClear = 0x5C;
    static constexpr quint32 BootFlagQuery = 0x5D;

    // A realistic adapter: hardware block, auxiliary block, information block for an
    // application of applicationSize bytes, and the application itself.
    struct Profile
    {
        QString version = QStringLiteral("2.1.7");
        // The microcontroller's identifier, at the start of the area; the rest of the area is zero.
        QByteArray uniqueId = QByteArray::fromHex("4f3b06523331373547185243");
        int applicationSize = 6000;
        quint8 applicationFill = 0x35; // application bytes are (offset * 5 + fill) & 0xFF
        quint16 productId = BootProductId;
        quint8 bootFlag = 0;
    };

    T8Bootloader();
    explicit T8Bootloader(const Profile &profile);

    quint16 vendorId() const override { return 0x0E3A; }
    quint16 productId() const override;

    // Rewrites all flash from a profile.
    void install(const Profile &profile);
    // The whole 32-byte identifier area (shorter input is zero-filled).
    void setUniqueIdArea(const QByteArray &area);
    void setBootFlag(quint8 flag);
    quint8 bootFlag() const;

    static QByteArray application(const Profile &profile);
    static QByteArray hardwareBlock();
    static QByteArray auxiliaryBlock();
    // The information block the adapter keeps for an application of the given version.
    static QByteArray informationBlock(const QString &version, const QByteArray &application);

protected:
    Command parse(const QByteArray &report) const override;
    QByteArray encode(quint32 command, quint32 address, quint32 length, const QByteArray &payload) const override;
    int maxPayload() const override { return MaxData; }
    bool eraseLocked(quint32 length, const QByteArray &payload) override;
    bool writable(quint32 address, quint32 length) const override;
    void spoilHeader(QByteArray &reply) const override;
    bool handleCommand(quint32 command, quint32 address, quint32 length, const QByteArray &payload,
                       QList<QByteArray> *replies) override;
    bool readOther(quint32 address, quint32 length, QByteArray *bytes) const override;

private:
    void installLocked(const Profile &profile);

    QByteArray m_uniqueIdArea;
    quint16 m_productId = BootProductId;
    quint8 m_bootFlag = 0;
};
