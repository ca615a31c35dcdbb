#pragma once

#include "FirmwareCache.h"

#include <QString>

#include <functional>

class BaseDevice;
class FirmwareManage;
class FirmwareStore;
class OperationQueue;

// The controller's work on the connected adapter: firmware update and restore (from a local
// file, or from the catalog through the firmware cache) and data backup and restore. Each
// runs on the controller's worker queue with the device kept alive for it and does nothing
// without a current device.
class FirmwareFlows
{
public:
    // reportCacheFailure: shows why a catalog firmware could not be used.
    FirmwareFlows(FirmwareManage &controller, OperationQueue &operations, FirmwareStore &store,
                  std::function<void(FirmwareCache::Outcome)> reportCacheFailure);

    void update();
    void restore();
    void dataBackup(const QString &path);
    void dataRestore(const QString &path);

private:
    struct FirmwareChoice
    {
        QString path;
        QString version;
    };

    void runWithDevice(const char *name, std::function<void(BaseDevice *)> operation);
    FirmwareChoice chooseFirmware(BaseDevice *device);

    FirmwareManage &m_controller;
    OperationQueue &m_operations;
    FirmwareStore &m_store;
    std::function<void(FirmwareCache::Outcome)> m_reportCacheFailure;
};
