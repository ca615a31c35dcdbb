#pragma once

#include "VirtualAdapter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>

// The K3 adapter in its upgrade mode, as the host sees it over HID: a bootloader that erases
// sectors, reads and writes flash in pieces of at most 52 bytes (a write answers with what is
// now stored), reports a run status and reboots. Flash behaves like NOR flash: erased bytes read
// 0xFF and a write can only clear bits, so writing over unerased data shows up in the read-back.
// Sector 0 (the bootloader with the hardware block at its end) is never erased or written.
// All state is guarded; any thread may drive it.
class K3Bootloader : public VirtualAdapter
{
public:
    static constexpr quint32 FlashBase = 0x08000000;
    static constexpr int FlashSize = 0x100000;
    static constexpr int SectorCount = 12;
    static constexpr quint32 Nak = 0x4E;

    enum Fault {
        EraseRefused,     // erase commands change nothing and answer Nak
        ReadBackDiffers,  // a write stores one byte wrong, and the read-back shows it
        WrongHeader       // replies name another address (data replies) or Nak (the others)
    };

    // A realistic adapter: hardware block with the serial, information sector, empty data
    // records and a firmware image with its end mark, in the layout its version implies.
    struct Profile
    {
        QString version = QStringLiteral("5.6.0");
        QByteArray serial = QByteArray::fromHex("0123456789abcdef01234567");
        int firmwareSize = 4096;
        int bootMode = 0;
        quint8 firmwareFill = 0x3C; // firmware bytes are (offset + fill) & 0xFF
    };

    K3Bootloader();
    explicit K3Bootloader(const Profile &profile);

    quint16 vendorId() const override { return 0x0E3A; }
    quint16 productId() const override { return 0xB373; }
    QList<QByteArray> handleOutputReport(const QByteArray &report) override;

    // Rewrites all flash from a profile (sector 0 keeps 0xFF apart from the hardware block).
    void install(const Profile &profile);
    static bool isNewLayout(const QString &version);
    static quint32 sectorAddress(int sector);
    static int sectorSize(int sector);

    // Direct access for tests, bypassing the NOR rule.
    QByteArray flash(quint32 address, int length) const;
    QByteArray dump() const;
    void setFlash(quint32 address, const QByteArray &bytes);
    void eraseAll();
    void setSerial(const QByteArray &serial12);
    void setRunStatus(const QByteArray &status4);

    // The fault hits matching commands after the first skip of them were served normally, and
    // stays until cleared.
    void setFault(Fault fault, int skip = 0);
    void clearFault(Fault fault);
    void clearFaults();

    // What the host did: erase commands (their sector lists), reboots, commands served.
    QList<QByteArray> eraseHistory() const;
    int rebootCount() const;
    int commandCount() const;
    // Command codes received, in order.
    QList<quint32> commandLog() const;
    void clearHistory();

private:
    struct FaultState
    {
        bool armed = false;
        int skip = 0;
    };

    bool faultHits(Fault fault);
    QByteArray reply(quint32 command, quint32 address, quint32 length, const QByteArray &payload) const;
    QByteArray erase(quint32 count, const QByteArray &payload);
    QByteArray read(quint32 address, quint32 length);
    QByteArray write(quint32 address, quint32 length, const QByteArray &payload);
    static bool inFlash(quint32 address, quint32 length);
    void installLocked(const Profile &profile);
    void putLocked(quint32 address, const QByteArray &bytes);

    mutable std::mutex m_mutex;
    QByteArray m_flash;
    QByteArray m_runStatus;
    FaultState m_faults[3];
    QList<QByteArray> m_erases;
    QList<quint32> m_commands;
    int m_reboots = 0;
};
