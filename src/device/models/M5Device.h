#pragma once

#include "FirmwareOnlyDevice.h"
#include "K3FlashTransfer.h"

#include <QByteArray>
#include <QString>

class FlashImage;

// The M5 adapter: connection, the information read (serial number from the microcontroller's
// unique identifier, version from the information block) and the update from an encrypted
// firmware file. It speaks the K3 command report with three of its commands. The update runs
// on the caller's thread (a pool worker); the information read runs on the thread that
// connects. M5 has no boot mode, data backup, data restore or factory restore.
class M5Device : public FirmwareOnlyDevice
{
    Q_OBJECT
public:
    static constexpr quint16 VendorId = 3642;
    static constexpr quint16 ProductId = 46193;
    static constexpr quint32 FactoryBlockAddress = 0x08003FC0;
    static constexpr int FactoryBlockSize = 64;
    static constexpr quint32 UniqueIdAddress = 0x1FFF7A10;
    static constexpr int UniqueIdSize = 12;

    explicit M5Device(QObject *parent = nullptr);

    // Transfer procedures; each blocks until its exchanges end and sets progress back to 0.
    bool readFlash(quint32 address, int length, char *destination);
    bool eraseFlash(const FlashImage &image);
    bool write2Flash(const FlashImage &image);
    void readDeviceConfig();

    // The factory block as read at connection, the unique identifier in bytes 1 to 12.
    QByteArray factoryBlock() const;

public slots:
    bool tryConnected() override;

private slots:
    void onConnectedChanged(bool connected);

private:
    bool update(const QString &path) override;
    bool readInformationBlock(QByteArray *block);

    K3FlashTransfer m_transfer;
    QByteArray m_factory;
};
