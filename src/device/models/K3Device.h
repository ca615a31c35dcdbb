#pragma once

#include "BaseDevice.h"
#include "K3FlashLayout.h"
#include "K3FlashTransfer.h"
#include "OrderedTasks.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <mutex>

class FlashImage;

// The K3 adapter: connection and information read, boot mode, firmware update in both flash
// layouts, data backup and restore, and factory restore. The long operations run on the
// caller's thread (a pool worker); the information read and the boot-mode change run on pool
// tasks of their own that keep the object alive until they end. Operations on one object never
// overlap; each command-and-reply exchange is one uninterrupted exchange on the channel.
class K3Device : public BaseDevice
{
    Q_OBJECT
public:
    static constexpr quint16 VendorId = 3642;
    static constexpr quint16 ProductId = 45939;

    explicit K3Device(QObject *parent = nullptr);

    // The synchronous boot-mode write (sector 1 rewritten with the new mode).
    void setBootModeNow(int mode);

    // Transfer procedures; each blocks until its exchanges end.
    bool readFlash(quint32 command, quint32 address, int length, char *destination);
    bool eraseFlash(const FlashImage &image);
    bool write2Flash(const FlashImage &image);
    // Reads the information sector into the copy and publishes the version; false when the
    // adapter did not answer properly (the version is then empty).
    bool updateVersion();
    void readDeviceConfig();

    // Whether the settings in the information copy were written by firmware older than
    // threshold: the adapter's version, or the copy's own when the version could not be shown.
    bool isOlderThan(const QString &threshold) const;
    QString settingsVersion() const;
    void afterUpdate();

    void updateFirmware_v1(const QString &path, const QString &version);
    void updateFirmware_v2(const QString &path, const QString &version);
    void restoreFactorySettings_v1(const QString &path, const QString &version);
    void restoreFactorySettings_v2(const QString &path, const QString &version);

    // The model's copy of the information sector and hardware block, and the marks read
    // (these wait for a running operation to end).
    QByteArray informationSector() const;
    QByteArray hardwareBlock() const;
    quint16 firmwareEndMark() const;
    quint16 sector2Mark() const;
    quint16 sector4Mark() const;

    // Largest backup file accepted for a restore.
    static constexpr qint64 MaxBackupFileSize = 4 * 1024 * 1024;

public slots:
    bool tryConnected() override;
    void setBootMode(BaseDevice::BootMode mode) override;
    void dataBackupFile(QString path) override;
    void dataRestoreFile(QString path) override;
    void updateFirmwareFile(QString path, QString version) override;
    void restoreFirmwareFile(QString path, QString version) override;

private slots:
    void onConnectedChanged(bool connected);

private:
    void readInformation();
    bool updateFirmware(K3FlashLayout::Kind kind, const QString &path, const QString &version);
    bool restoreFactorySettings(K3FlashLayout::Kind kind, const QString &path, const QString &version);
    bool checkFirmwareInput(K3FlashLayout::Kind kind, const QByteArray &data, const QString &version,
                            QVector<uint> *numbers);
    bool eraseAndWrite(const FlashImage &image);
    bool restoreData(const QByteArray &content);
    bool informationValid() const;
    // Runs work on the global pool, after the tasks posted before it, holding an activity on
    // the object.
    void post(std::function<void()> work);
    K3FlashLayout::Kind layoutFor(const QString &version) const;

    K3FlashTransfer m_transfer;
    OrderedTasks m_tasks;
    // Held by every operation on the adapter; recursive because the post-update step sets the boot mode.
    mutable std::recursive_mutex m_operation;
    QByteArray m_hardwareBlock;
    QByteArray m_info;
    bool m_infoRead = false;
    quint16 m_firmwareEndMark = 0;
    quint16 m_sector2Mark = 0;
    quint16 m_sector4Mark = 0;
};
