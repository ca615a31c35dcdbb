/*
 * Gives firmware-only models their shared behaviour. The update runs the model's update under the
 * operation lock with the busy flag raised. Firmware files are size-checked before decoding. The
 * four unsupported requests are only logged under the model name.
 */
#include "FirmwareOnlyDevice.h"

#include <QDebug>
#include <QFileInfo>

FirmwareOnlyDevice::FirmwareOnlyDevice(const char *modelName, QObject *parent)
    : BaseDevice(parent), m_modelName(modelName)
{
}

void FirmwareOnlyDevice::updateFirmwareFile(QString path, QString version)
{
    Q_UNUSED(version)
    std::lock_guard<std::mutex> lock(m_operation);
    // Busy is raised inside the lock, and progress is reset to 0 before busy is lowered, so
    // observers never see busy end with stale progress.
    set_busying(true);
    update(path);
    set_progress(0.0);
    set_busying(false);
}

M5FirmwareFile::Result FirmwareOnlyDevice::readFirmwareFile(const QString &path, const QByteArray &marker,
                                                            qint64 capacity, quint8 version[3],
                                                            QByteArray *application) const
{
    const QFileInfo info(path);
    // Only an existing file is size-checked up front, so an oversized file is refused without
    // being read; a missing path goes on to decode.
    if (info.exists() && info.size() > M5FirmwareFile::MaxFileSize)
        return M5FirmwareFile::TooLarge;
    return M5FirmwareFile::decode(getFirmwareData(path), marker, capacity, version, application);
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
