#pragma once

#include "BaseDevice.h"
#include "M5FirmwareFile.h"

#include <QByteArray>
#include <mutex>

// An adapter model that offers connection, information and the update from an encrypted
// firmware file only: it has no boot mode, data backup, data restore or factory restore, and
// ignores those requests. The update runs on the caller's thread (a pool worker) with the busy
// flag raised, and ends with progress 0.
class FirmwareOnlyDevice : public BaseDevice
{
    Q_OBJECT
public:
    // modelName is the class name the ignored requests are logged under.
    FirmwareOnlyDevice(const char *modelName, QObject *parent = nullptr);

public slots:
    // The version argument is not used: the new version is read back from the adapter.
    void updateFirmwareFile(QString path, QString version) override;
    void setBootMode(BaseDevice::BootMode mode) override;
    void dataBackupFile(QString path) override;
    void dataRestoreFile(QString path) override;
    void restoreFirmwareFile(QString path, QString version) override;

protected:
    // The model's update, called with the operation lock held; true when the adapter holds the
    // new firmware.
    virtual bool update(const QString &path) = 0;
    // Reads and decodes the file at path for the model with the given marker; a file too large
    // to hold an application of capacity bytes is refused unread.
    M5FirmwareFile::Result readFirmwareFile(const QString &path, const QByteArray &marker, qint64 capacity,
                                            quint8 version[3], QByteArray *application) const;

    // Held by the information read and the update, which never overlap on the channel.
    mutable std::mutex m_operation;

private:
    const char *m_modelName;
};
