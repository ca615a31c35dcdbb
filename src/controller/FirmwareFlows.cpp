/*
 * Runs the controller's device work on the worker queue. runWithDevice pins the current device
 * with an Activity and passes it to the operation. update and restore pick their file through
 * chooseFirmware, which prefers the local file and otherwise fetches the selected catalog entry
 * through FirmwareCache into the store. While a flow runs, busying is raised on the controller,
 * and for flashing also on the device, and is cleared when the operation returns.
 */
#include "FirmwareFlows.h"

#include "BaseDevice.h"
#include "FirmwareManage.h"
#include "OperationQueue.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

FirmwareFlows::FirmwareFlows(FirmwareManage &controller, OperationQueue &operations, FirmwareStore &store,
                             std::function<void(FirmwareCache::Outcome)> reportCacheFailure)
    : m_controller(controller)
    , m_operations(operations)
    , m_store(store)
    , m_reportCacheFailure(std::move(reportCacheFailure))
{
}

void FirmwareFlows::runWithDevice(const char *name, std::function<void(BaseDevice *)> operation)
{
    BaseDevice *device = m_controller.currentDevice();
    // Taken here on the GUI thread, so a retire() before the worker runs cannot delete it.
    BaseDevice::Activity activity(device);
    if (!activity.isValid()) {
        qDebug() << name << "without a connected device: nothing to do";
        return;
    }
    // The activity is copied into the closure, so the device stays pinned until the worker is done
    // with it.
    m_operations.run([name, activity, operation = std::move(operation)] {
        BaseDevice *device = activity.device();
        // A device retired after queuing is skipped rather than operated on.
        if (device->isRetired()) {
            qDebug() << name << "skipped: the device went away while it waited";
            return;
        }
        operation(device);
    });
}

FirmwareFlows::FirmwareChoice FirmwareFlows::chooseFirmware(BaseDevice *device)
{
    if (m_controller.isLocalFirmware())
        return {m_controller.localFirmwarePath(), m_controller.localFirmwareVersion()};

    const QJsonArray list = m_controller.firmwareInformation().toJsonArray();
    const int index = m_controller.firmwareIndex();
    // A negative index, or one at or past the end of the list, gives an empty choice; an empty
    // list does this even for index 0.
    if (index < 0 || index >= list.size())
        return {};
    const QJsonObject entry = list.at(index).toObject();
    FirmwareCache cache;
    QString path;
    const FirmwareCache::Outcome outcome = cache.fetch(entry, device->vid(), device->pid(), m_store, &path);
    // Only a cached or freshly downloaded file is used. Every other outcome is reported and gives
    // an empty choice.
    if (outcome == FirmwareCache::Cached || outcome == FirmwareCache::Downloaded)
        return {path, entry.value("version").toString()};
    m_reportCacheFailure(outcome);
    return {};
}

void FirmwareFlows::update()
{
    qDebug() << "FirmwareManage::updateFirmware...";
    runWithDevice("FirmwareManage::updateFirmware", [this](BaseDevice *device) {
        qDebug() << "FirmwareManage::updateFirmware ";
        m_controller.set_busying(true);
        device->set_busying(true);
        const FirmwareChoice choice = chooseFirmware(device);
        // An empty path or version, as after a failed fetch, skips the flash, but both busy flags
        // are still cleared.
        if (!choice.path.isEmpty() && !choice.version.isEmpty())
            device->updateFirmwareFile(choice.path, choice.version);
        device->set_busying(false);
        m_controller.set_busying(false);
    });
}

void FirmwareFlows::restore()
{
    runWithDevice("FirmwareManage::restoreFirmware", [this](BaseDevice *device) {
        m_controller.set_busying(true);
        device->set_busying(true);
        const FirmwareChoice choice = chooseFirmware(device);
        qDebug() << "FirmwareManage::restoreFirmware" << choice.path << choice.version;
        if (!choice.path.isEmpty() && !choice.version.isEmpty())
            device->restoreFirmwareFile(choice.path, choice.version);
        device->set_busying(false);
        m_controller.set_busying(false);
    });
}

void FirmwareFlows::dataBackup(const QString &path)
{
    runWithDevice("FirmwareManage::dataBackup", [this, path](BaseDevice *device) {
        m_controller.set_busying(true);
        // Data backup and restore raise only the controller's busy flag, not the device's.
        device->dataBackupFile(path);
        m_controller.set_busying(false);
    });
}

void FirmwareFlows::dataRestore(const QString &path)
{
    runWithDevice("FirmwareManage::dataRestore", [this, path](BaseDevice *device) {
        m_controller.set_busying(true);
        device->dataRestoreFile(path);
        m_controller.set_busying(false);
    });
}
