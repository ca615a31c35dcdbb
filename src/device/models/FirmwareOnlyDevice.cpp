#include "FirmwareOnlyDevice.h"

#include <QDebug>

FirmwareOnlyDevice::FirmwareOnlyDevice(const char *modelName, QObject *parent)
    : BaseDevice(parent), m_modelName(modelName)
{
}

void FirmwareOnlyDevice::setBootMode(BaseDevice::BootMode mode)
{
    qDebug().noquote() << m_modelName << "has no boot mode; ignored" << int(mode);
}

void FirmwareOnlyDevice::dataBackupFile(QString path)
{
    qDebug().noquote() << m_modelName << "has no data backup; ignored" << path;
}

void FirmwareOnlyDevice::dataRestoreFile(QString path)
{
    qDebug().noquote() << m_modelName << "has no data restore; ignored" << path;
}

void FirmwareOnlyDevice::restoreFirmwareFile(QString path, QString version)
{
    qDebug().noquote() << m_modelName << "has no factory restore; ignored" << path << version;
}
