#pragma once

#include "BaseDevice.h"

// An adapter model that offers connection, information and firmware update only: it has no
// boot mode, data backup, data restore or factory restore, and ignores those requests.
class FirmwareOnlyDevice : public BaseDevice
{
    Q_OBJECT
public:
    // modelName is the class name the ignored requests are logged under.
    FirmwareOnlyDevice(const char *modelName, QObject *parent = nullptr);

public slots:
    void setBootMode(BaseDevice::BootMode mode) override;
    void dataBackupFile(QString path) override;
    void dataRestoreFile(QString path) override;
    void restoreFirmwareFile(QString path, QString version) override;

private:
    const char *m_modelName;
};
