#pragma once

#include "BridgeUSB.h"
#include "CloudFirmwareStore.h"
#include "DeviceFactory.h"
#include "FakeFileDialogs.h"
#include "FirmwareManage.h"
#include "K3Bootloader.h"
#include "S3TestServer.h"
#include "SimulatedHidTransport.h"
#include "VirtualBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

// The real controller, cloud store and K3 model, against the strict local S3 server seeded
// with the sample catalog and a virtual K3 adapter on the simulated USB bus. Only the file
// dialogs are answered by the test.
class EndToEndRig
{
public:
    // Runs the sample catalog generator into folder; returns the seed folder or "" on failure.
    static QString generateSamples(const QString &folder)
    {
        QProcess script;
        script.start(QStringLiteral("python3"),
                     {QStringLiteral(QUORVEX_SOURCE_DIR "/scripts/make-sample-catalog.py"), QStringLiteral("--out"),
                      folder});
        if (!script.waitForFinished(60000) || script.exitCode() != 0)
            return QString();
        return folder;
    }

    explicit EndToEndRig(const QString &seedDir, const K3Bootloader::Profile &profile = K3Bootloader::Profile(),
                         S3TestServer::Options options = S3TestServer::Options())
        : adapter(std::make_shared<K3Bootloader>(profile))
        , transport(std::make_shared<SimulatedHidTransport>(&bus))
    {
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_work.path());
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();

        options.seedDir = seedDir;
        server = std::make_unique<S3TestServer>(options);
        serverStarted = server->start();
        const QString config = m_work.filePath("store.json");
        S3TestServer::writeStoreConfig(config, {server->storeRegion()});
        qputenv(S3TestServer::StoreConfigVariable, config.toUtf8());

        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setRetryDelay(10);
        adapterId = bus.plug(adapter);

        auto fakeDialogs = std::make_unique<FakeFileDialogs>();
        dialogs = fakeDialogs.get();
        controller = std::make_unique<FirmwareManage>(new CloudFirmwareStore, std::move(fakeDialogs),
                                                      std::make_unique<DeviceFactory>());
    }

    ~EndToEndRig()
    {
        controller.reset();
        QThreadPool::globalInstance()->waitForDone();
        BridgeUSB::instance()->setTransport(nullptr);
        qunsetenv(S3TestServer::StoreConfigVariable);
        QDir::setCurrent(m_previousFolder);
    }

    QString path(const QString &name) const { return m_work.filePath(name); }

    // Lets queued deliveries, the controller's workers and the model's own tasks finish.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            controller->waitForOperations();
            QThreadPool::globalInstance()->waitForDone();
        }
        QCoreApplication::processEvents();
    }

    // GET requests the server answered for an object key below the store folder.
    int gets(const QString &name) const
    {
        int n = 0;
        for (const QJsonObject &request : server->requests()) {
            if (request.value("method").toString() == "GET"
                && request.value("path").toString().endsWith("/firmware/" + name))
                ++n;
        }
        return n;
    }

    VirtualBus bus;
    std::shared_ptr<K3Bootloader> adapter;
    std::shared_ptr<SimulatedHidTransport> transport;
    quint64 adapterId = 0;
    std::unique_ptr<S3TestServer> server;
    bool serverStarted = false;
    FakeFileDialogs *dialogs = nullptr;
    std::unique_ptr<FirmwareManage> controller;

private:
    QTemporaryDir m_work;
    QString m_previousFolder;
};
