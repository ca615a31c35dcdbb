#pragma once

#include "FlashBootloader.h"

#include <QByteArray>
#include <QString>

// The M5 adapter in its upgrade mode: the shared bootloader core (erase, read and write on NOR
// flash) and nothing else. Reads also reach the microcontroller's 12-byte unique identifier at
// 0x1FFF7A10, which cannot be written. The flash holds a 64-byte factory block at the end of
// sector 0, the 256-byte information block at the start of sector 1 and the application from
// 0x08010000 (sector 4 on).
class M5Bootloader : public FlashBootloader
{
public:
    static constexpr quint32 FactoryBlockAddress = 0x08003FC0;
    static constexpr quint32 UniqueIdAddress = 0x1FFF7A10;
    static constexpr quint32 InfoAddress = 0x08004000;
    static constexpr int InfoSize = 256;
    static constexpr quint32 ApplicationAddress = 0x08010000;

    // A realistic adapter: factory block, information block for an application of
    // applicationSize bytes, and the application itself.
    struct Profile
    {
        QString version = QStringLiteral("1.4.12");
        QByteArray uniqueId = QByteArray::fromHex("3a0027000a51373433383935");
        int applicationSize = 5000;
        quint8 applicationFill = 0x21; // application bytes are (offset * 3 + fill) & 0xFF
    };

    M5Bootloader();
    explicit M5Bootloader(const Profile &profile);

    quint16 vendorId() const override { return 0x0E3A; }
    quint16 productId() const override { return 0xB471; }

    // Rewrites all flash from a profile.
    void install(const Profile &profile);
    void setUniqueId(const QByteArray &id12);
    QByteArray uniqueId() const;

    // The information block the adapter keeps for an application of the given version.
    static QByteArray informationBlock(const QString &version, const QByteArray &application);
    // The same record naming another start address (the T8 keeps this layout elsewhere).
    static QByteArray informationBlock(const QString &version, const QByteArray &application,
                                       quint32 applicationAddress);
    static QByteArray application(const Profile &profile);

protected:
    bool readOther(quint32 address, quint32 length, QByteArray *bytes) const override;

private:
    void installLocked(const Profile &profile);

    QByteArray m_uniqueId;
};
