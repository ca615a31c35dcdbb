#pragma once

#include "BridgeUSB.h"
#include "ControllerFixture.h"
#include "DeviceFactory.h"
#include "FlashBootloader.h"
#include "FirmwareCache.h"
#include "SimulatedHidTransport.h"
#include "VirtualBus.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The real controller and device models over a simulated bus, on an in-memory store whose
// catalog offers one firmware file of one model. The subclass plugs its adapter.
class AdapterControllerRig
{
public:
    AdapterControllerRig(const QString &key, const QString &version, const QByteArray &firmware, const QString &info)
        : file(firmware), transport(std::make_shared<SimulatedHidTransport>(&bus))
    {
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_folder.path());
        QDir(FirmwareCache::defaultFolder()).removeRecursively();
        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setReplyTimeout(400);
        BridgeUSB::instance()->setRetryDelay(10);

        store = new FakeFirmwareStore;
        store->setObject(key + "_v" + version + ".bin", file);
        store->setObject("index.json", CatalogFixture::document(QJsonObject{
            {key, QJsonArray{CatalogFixture::entry(key, version, file, info)}}}));
        auto fakeDialogs = std::make_unique<FakeFileDialogs>();
        dialogs = fakeDialogs.get();
        controller = std::make_unique<FirmwareManage>(store, std::move(fakeDialogs), std::make_unique<DeviceFactory>());
    }

    ~AdapterControllerRig()
    {
        controller.reset();
        BridgeUSB::instance()->setTransport(nullptr);
        BridgeUSB::instance()->setReplyTimeout(BridgeUSB::DefaultReplyTimeoutMs);
        QDir::setCurrent(m_previousFolder);
    }

    // Waits for the first catalog sync, presses Enter for the model and waits for its version list.
    bool enter(int index)
    {
        // A generous bound: it only catches a hang.
        if (!QTest::qWaitFor([&] { return store->downloadCount("index.json") > 0 && !controller->busying(); }, 30000))
            return false;
        controller->waitForOperations();
        controller->tryCurrentDeviceIndex(index);
        controller->waitForOperations();
        QCoreApplication::processEvents();
        return controller->currentDeviceIndex() == index;
    }

    void run()
    {
        controller->waitForOperations();
        QCoreApplication::processEvents();
    }

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // A local firmware file chosen in the dialog, with the version its name carries.
    void chooseLocalFile(const QString &name, const QByteArray &content)
    {
        QFile local(path(name));
        local.open(QIODevice::WriteOnly);
        local.write(content);
        local.close();
        dialogs->answers << local.fileName();
        controller->openLocalFirmware();
        controller->set_isLocalFirmware(true);
    }

    // Runs the K3-only flows (factory restore, data backup, data restore, boot mode) on the
    // current device and lists what they changed on the adapter, the device or the controller.
    QStringList k3OnlyFlowsChanges(FlashBootloader &adapter)
    {
        BaseDevice *device = controller->currentDevice();
        adapter.clearHistory();
        const QByteArray before = adapter.dump();
        const QString version = device->version();
        QSignalSpy errors(device, &BaseDevice::error);
        QSignalSpy messages(device, &BaseDevice::message);

        controller->restoreFirmware();
        run();
        const QString backup = path("adapter.bkp");
        dialogs->answers << backup;
        controller->dataBackup();
        run();
        QFile restore(path("old.bkp"));
        restore.open(QIODevice::WriteOnly);
        restore.write(QByteArray(1024, 'x'));
        restore.close();
        dialogs->answers << restore.fileName();
        controller->dataRestore();
        run();
        device->setBootMode(BaseDevice::PS4_PC);
        run();

        QStringList changes;
        if (adapter.commandCount() > 0)
            changes << "commands sent";
        if (adapter.dump() != before)
            changes << "flash changed";
        if (QFile::exists(backup))
            changes << "backup written";
        if (device->bootMode() != 0)
            changes << "boot mode set";
        if (device->version() != version)
            changes << "version changed";
        if (!errors.isEmpty() || !messages.isEmpty())
            changes << "texts shown";
        if (device->busying() || controller->busying())
            changes << "left busy";
        return changes;
    }

    QByteArray file;
    VirtualBus bus;
    std::shared_ptr<SimulatedHidTransport> transport;
    FakeFirmwareStore *store = nullptr;
    FakeFileDialogs *dialogs = nullptr;
    std::unique_ptr<FirmwareManage> controller;

private:
    QTemporaryDir m_folder;
    QString m_previousFolder;
};
