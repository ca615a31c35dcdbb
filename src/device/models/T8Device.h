#pragma once

#include "FirmwareOnlyDevice.h"
#include "T8FlashTransfer.h"

#include <QByteArray>
#include <QString>

class FlashImage;

// The T8 adapter: connection from any of its three USB identities (one in normal operation is
// restarted in upgrade mode first), the information read (hardware, auxiliary and information
// blocks, serial number from the unique identifier, version) and the update from an encrypted
// firmware file. It speaks the T8 variant of the command report. The connection runs on a pool
// worker while the caller waits in a local event loop; the information read runs on the
// device's thread; the update runs on the caller's thread (a pool worker).
class T8Device : public FirmwareOnlyDevice
{
    Q_OBJECT
public:
    static constexpr quint16 VendorId = 3642;
    static constexpr quint32 HardwareBlockAddress = 0x08004000;
    static constexpr quint32 InformationBlockAddress = 0x08004100;
    static constexpr quint32 AuxiliaryBlockAddress = 0x08004200;
    static constexpr int BlockSize = 256;
    static constexpr quint32 UniqueIdAddress = 0x1FFFF7E8;
    static constexpr int UniqueIdAreaSize = 32;

    explicit T8Device(QObject *parent = nullptr);

    // Transfer procedures; each blocks until its exchanges end and sets progress back to 0.
    bool readFlash(quint32 address, int length, char *destination);
    // Erases the plan's pieces, the information block's first; false at the first region not erased.
    bool eraseFlash(const FlashImage &image);
    // Writes the application, then the information block.
    bool write2Flash(const FlashImage &image);
    // Reads the blocks, the serial number and the version; false when a step failed or the
    // firmware is lost.
    bool readDeviceConfig();

    // The blocks as last read.
    QByteArray hardwareBlock() const;
    QByteArray auxiliaryBlock() const;
    QByteArray informationBlock() const;
    // The boot flag as the last information read found it: 1 set (and cleared), 0 clear, -1 unknown.
    int bootFlag() const;

public slots:
    bool tryConnected() override;

private slots:
    void onConnectedChanged(bool connected);

private:
    void connectWorker();
    int checkBootFlag();
    bool update(const QString &path) override;
    // After an update that did not complete: the version the adapter's record now names, if any.
    void showRecordAfterFailure(bool recordRead, const QByteArray &record);

    T8FlashTransfer m_transfer;
    QByteArray m_hardware;
    QByteArray m_auxiliary;
    QByteArray m_information;
    int m_bootFlag = -1;
};
