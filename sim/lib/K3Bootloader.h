#pragma once

#include "FlashBootloader.h"

#include <QByteArray>
#include <QString>

// The K3 adapter in its upgrade mode: the shared bootloader core (erase, read, write on NOR
// flash) plus a run status report (0x5D) and a reboot command (0x61) that has no reply. Sector 0
// ends with the hardware block that carries the serial.
class K3Bootloader : public FlashBootloader
{
public:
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

    // Rewrites all flash from a profile (sector 0 keeps 0xFF apart from the hardware block).
    void install(const Profile &profile);
    static bool isNewLayout(const QString &version);

    void setSerial(const QByteArray &serial12);
    void setRunStatus(const QByteArray &status4);

    int rebootCount() const;
    void clearHistory() override;

protected:
    bool handleCommand(quint32 command, quint32 address, quint32 length, const QByteArray &payload,
                       QList<QByteArray> *replies) override;

private:
    void installLocked(const Profile &profile);

    QByteArray m_runStatus;
    int m_reboots = 0;
};
