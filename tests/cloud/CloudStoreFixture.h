#pragma once

#include "CloudAWS.h"
#include "S3TestServer.h"
#include "StoreConfigLoader.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// Helpers for tests that run the firmware store against local S3 servers: server options for
// one region and a store built from an override file listing the given regions.
class CloudStoreFixture
{
public:
    static S3TestServer::Options regionOptions(int index, int delayMs = 0)
    {
        S3TestServer::Options options;
        options.region = index == 0 ? QStringLiteral("cn-north-1") : QStringLiteral("ap-northeast-1");
        options.accessKeyId = QStringLiteral("QTESTKEYID000000000%1").arg(index + 1);
        options.secretAccessKey = QStringLiteral("qtest/Secret+Access0Key1For2Region%1xxxxx").arg(index);
        options.seedObjects.insert(QStringLiteral("firmware/index.json"),
                                   index == 0 ? QByteArray("zero") : QByteArray("one"));
        options.delayMs = delayMs;
        return options;
    }

    static std::unique_ptr<S3TestServer> startRegion(int index, int delayMs = 0)
    {
        auto server = std::make_unique<S3TestServer>(regionOptions(index, delayMs));
        if (!server->start())
            qWarning() << "S3 test server did not start:" << server->errorString();
        return server;
    }

    // A store reading its regions from an override file, as the product does.
    std::unique_ptr<CloudAWS> store(const QList<QJsonObject> &regions)
    {
        const QString path = m_dir.filePath(QStringLiteral("store%1.json").arg(++m_files));
        QString error;
        if (!S3TestServer::writeStoreConfig(path, regions, &error)) {
            qWarning() << "cannot write store configuration:" << error;
            return nullptr;
        }
        qputenv(StoreConfigLoader::kEnvironmentVariable, path.toLocal8Bit());
        auto result = std::make_unique<CloudAWS>();
        qunsetenv(StoreConfigLoader::kEnvironmentVariable);
        return result;
    }

    QString workDir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    int m_files = 0;
};
