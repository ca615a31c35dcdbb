#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>
#include <memory>

// Runs the strict local S3-compatible server (testservers/s3/server.js) for one test: starts it
// with node, waits for its READY line and stops it again on destruction. Plain HTTP on 127.0.0.1,
// path-style addressing, every request checked against AWS Signature Version 4.
class S3TestServer
{
public:
    struct Options
    {
        QString bucket = QStringLiteral("quorvex");
        QString region = QStringLiteral("cn-north-1");
        QString storeDir = QStringLiteral("firmware");
        QString accessKeyId = QStringLiteral("QTESTKEYID0000000001");
        QString secretAccessKey = QStringLiteral("qtest/Secret+Access0Key1For2The3Server45");
        // More buckets on the same instance, as (name, region).
        QVector<QPair<QString, QString>> extraBuckets;
        // Objects of the main bucket present at start: a directory whose files become objects
        // (key = path relative to it), and key -> content pairs written to a seed directory.
        QString seedDir;
        QMap<QString, QByteArray> seedObjects;
        // Where objects are kept; empty gives a directory that goes away with the server.
        QString dataDir;
        int delayMs = 0;     // wait before every response
        bool hang = false;   // accept connections and never answer
        int failFirst = 0;   // answer this many object requests with 500 InternalError first
        int maxSkewSeconds = 900;
    };

    // Name of the environment variable through which the cloud store reads an override file.
    static constexpr const char *StoreConfigVariable = "QUORVEX_STORE_CONFIG";

    S3TestServer();
    explicit S3TestServer(Options options);
    ~S3TestServer();
    S3TestServer(const S3TestServer &) = delete;
    S3TestServer &operator=(const S3TestServer &) = delete;

    // Starts the server and waits for READY; false with errorString() when it did not come up.
    bool start();
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    QUrl endpoint() const;  // http://127.0.0.1:<port>
    quint16 port() const { return m_port; }
    QString accessKeyId() const { return m_options.accessKeyId; }
    QString secretAccessKey() const { return m_options.secretAccessKey; }
    QString region() const { return m_options.region; }
    QString bucket() const { return m_options.bucket; }
    QString storeDir() const { return m_options.storeDir; }

    // Requests answered so far, oldest first: objects with method, path, query, bucket,
    // status, code (S3 error code or empty) and accessKeyId (empty when not authenticated).
    QList<QJsonObject> requests() const;
    void clearRequests();

    // This server as one region of the cloud store's override file.
    QJsonObject storeRegion() const;
    // Writes {"regions": [...]} to path; false with *error set when the file cannot be written.
    static bool writeStoreConfig(const QString &path, const QList<QJsonObject> &regions,
                                 QString *error = nullptr);

    // The command line used to start the server (program first).
    QStringList commandLine() const;

private:
    bool writeSeedObjects();

    Options m_options;
    QTemporaryDir m_workDir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};
