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
// catalog offers one firmware file of one model (the given application, of the given version).
// The subclass plugs its adapter.
class AdapterControllerRig
{
public:
    AdapterControllerRig(const QString &key, const QString &version, const QByteArray &application,
                         const QByteArray &firmware, const QString &info)
        : file(firmware), application(application), transport(std::make_shared<SimulatedHidTransport>(&bus)),
          m_version(version), m_catalogFile(key + "_v" + version + ".bin")
    {
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_folder.path());
        QDir(FirmwareCache::defaultFolder()).removeRecursively();
        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setReplyTimeout(400);
        BridgeUSB::instance()->setRetryDelay(10);

        store = new FakeFirmwareStore;
        store->setObject(m_catalogFile, file);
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

    // Updates the current device from the catalog twice. The first update downloads the offered
    // file and writes it: the application and its record in the adapter's flash, the version
    // published, one message and no error, nothing left busy or in progress, and the file kept
    // at `cachedFile` below the cache folder. The second update takes the kept file.
    template <class Bootloader>
    void checkCatalogUpdates(Bootloader &adapter, const QString &cachedFile)
    {
        BaseDevice *device = controller->currentDevice();
        QSignalSpy messages(device, &BaseDevice::message);
        QSignalSpy errors(device, &BaseDevice::error);
        controller->updateFirmware();
        run();

        QCOMPARE(errors.size(), 0);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(device->version(), m_version);
        QCOMPARE(adapter.flash(Bootloader::ApplicationAddress, application.size()), application);
        QCOMPARE(adapter.flash(Bootloader::InfoAddress, 256), Bootloader::informationBlock(m_version, application));
        QVERIFY(!device->busying());
        QVERIFY(!controller->busying());
        QCOMPARE(device->progress(), 0.0);
        QVERIFY(QFile::exists(FirmwareCache::defaultFolder() + cachedFile));
        controller->updateFirmware();
        run();
        QCOMPARE(store->downloadCount(m_catalogFile), 1);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(errors.size(), 0);
    }

    // Updates the current device from the local file chosen before. A file the model takes
    // puts `app` in flash and publishes `newVersion` without an error; any other is refused
    // with an error, the adapter and its version untouched. The catalog's file is never fetched.
    template <class Bootloader>
    void checkLocalUpdate(Bootloader &adapter, bool written, const QString &newVersion, const QByteArray &app)
    {
        const QByteArray before = adapter.dump();
        BaseDevice *device = controller->currentDevice();
        QSignalSpy errors(device, &BaseDevice::error);
        controller->updateFirmware();
        run();

        QCOMPARE(errors.isEmpty(), written);
        QCOMPARE(device->version(), written ? newVersion : typename Bootloader::Profile().version);
        if (written)
            QCOMPARE(adapter.flash(Bootloader::ApplicationAddress, app.size()), app);
        else
            QVERIFY(adapter.dump() == before);
        QCOMPARE(store->downloadCount(m_catalogFile), 0);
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
    const QByteArray application;
    VirtualBus bus;
    std::shared_ptr<SimulatedHidTransport> transport;
    FakeFirmwareStore *store = nullptr;
    FakeFileDialogs *dialogs = nullptr;
    std::unique_ptr<FirmwareManage> controller;

private:
    QTemporaryDir m_folder;
    QString m_previousFolder;
    const QString m_version;
    const QString m_catalogFile;
};
