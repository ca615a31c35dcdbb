#pragma once

#include "FakeDevice.h"
#include "FakeFileDialogs.h"
#include "FakeFirmwareStore.h"
#include "FirmwareCache.h"
#include "FirmwareManage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A controller on fakes, run from a fresh working folder (which holds configs.ini) with an
// empty firmware cache. Call QStandardPaths::setTestModeEnabled(true) in initTestCase.
class ControllerFixture
{
public:
    struct Options
    {
        QString configs;            // content of configs.ini; none when empty
        QList<int> models{1, 2, 3}; // models the device factory can create
        bool connectable = true;
        bool holdOperations = false;
        bool connectProcessesEvents = false; // requests posted before arrive while a device connects
        int storeIndex = 0;
    };

    ControllerFixture()
        : ControllerFixture(Options())
    {
    }

    explicit ControllerFixture(const Options &options)
    {
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_folder.path());
        if (!options.configs.isEmpty()) {
            QFile file(m_folder.filePath("configs.ini"));
            if (file.open(QIODevice::WriteOnly))
                file.write(options.configs.toUtf8());
        }
        QDir(FirmwareCache::defaultFolder()).removeRecursively();

        store = new FakeFirmwareStore;
        store->setIndex(options.storeIndex);
        // A catalog that loads, so no network-error retries run unless a test asks for them.
        store->setObject("index.json", "{\"K3\":[]}");
        auto fakeDialogs = std::make_unique<FakeFileDialogs>();
        dialogs = fakeDialogs.get();
        auto factory = std::make_unique<FakeDeviceFactory>();
        factory->models = options.models;
        factory->connectable = options.connectable;
        factory->holdOperations = options.holdOperations;
        factory->connectProcessesEvents = options.connectProcessesEvents;
        factory->created = &devices;
        factory->log = &calls;
        controller = std::make_unique<FirmwareManage>(store, std::move(fakeDialogs), std::move(factory));
    }

    ~ControllerFixture()
    {
        controller.reset();
        QDir::setCurrent(m_previousFolder);
    }

    QString folder() const { return m_folder.path(); }

    QVariant setting(const QString &key) const
    {
        return QSettings(m_folder.filePath("configs.ini"), QSettings::IniFormat).value(key);
    }

    // Waits for the first sync (100 ms after construction) and every operation it queued.
    void settle()
    {
        QTest::qWait(300);
        controller->waitForOperations();
        QCoreApplication::processEvents();
    }

    // Enters a model and waits until its version list has been derived.
    bool enter(int model)
    {
        controller->tryCurrentDeviceIndex(model);
        controller->waitForOperations();
        QCoreApplication::processEvents();
        return controller->currentDeviceIndex() == model;
    }

    FakeDevice *device() const { return dynamic_cast<FakeDevice *>(controller->currentDevice()); }

    // With holdOperations: starts an update of the entered device from a local file and waits
    // until the device operation runs (it then holds until the device is released).
    bool startHeldLocalUpdate()
    {
        FakeDevice *running = device();
        if (!running)
            return false;
        controller->set_isLocalFirmware(true);
        controller->set_localFirmwareVersion("5.2.44");
        controller->set_localFirmwarePath(folder() + "/K3_v5.2.44.bin");
        controller->updateFirmware();
        return running->started.tryAcquire(1, 20000);
    }

    FakeFirmwareStore *store = nullptr;
    FakeFileDialogs *dialogs = nullptr;
    QList<QPointer<FakeDevice>> devices;
    QList<FakeDevice::Call> calls; // every device operation, in order
    std::unique_ptr<FirmwareManage> controller;

private:
    QTemporaryDir m_folder;
    QString m_previousFolder;
};

// Catalog entries and documents for tests.
namespace CatalogFixture {
inline QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

inline QJsonObject entry(const QString &model, const QString &version, const QByteArray &firmware,
                         const QString &info = QString())
{
    return QJsonObject{{"version", version},
                       {"info", info},
                       {"datetime", "2026-01-02 03:04:05"},
                       {"checksum", md5(firmware)},
                       {"download", QStringLiteral("%1_v%2.bin").arg(model, version)},
                       {"url", ""}};
}

inline QByteArray document(const QJsonObject &catalog)
{
    return QJsonDocument(catalog).toJson(QJsonDocument::Compact);
}
}
