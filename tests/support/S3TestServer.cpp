/*
 * Runs the S3 test server as a node child process from the source tree, with seed files and the
 * request log in a temporary folder owned by the object. start() ends any earlier run, writes seed
 * objects, launches node and takes the port from its first output line. stop() terminates the
 * process and clears the port. requests() reads back the log the server writes, and storeRegion()
 * with writeStoreConfig() describe the server to the cloud store as JSON.
 */
#include "S3TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <utility>

namespace {
// Generous: node may start slowly on a busy machine. Only bounds a server that never comes up.
constexpr int StartLimitMs = 60000;
// Grace time for terminate() and again for kill(), so stop() can block for up to twice this.
constexpr int StopLimitMs = 10000;

QString serverScript()
{
    return QStringLiteral(QUORVEX_SOURCE_DIR "/testservers/s3/server.js");
}
}

S3TestServer::S3TestServer()
    : S3TestServer(Options())
{
}

S3TestServer::S3TestServer(Options options)
    : m_options(std::move(options))
{
}

// Ends node through stop(): terminate first, kill only after the grace time.
S3TestServer::~S3TestServer()
{
    stop();
}

// Port 0 lets the server pick a free port, announced later in its READY line. If node is not on
// PATH the first element is empty, which start() checks.
QStringList S3TestServer::commandLine() const
{
    QStringList args{QStandardPaths::findExecutable(QStringLiteral("node")), serverScript(),
                     QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--bucket"), m_options.bucket + QLatin1Char('=') + m_options.region,
                     QStringLiteral("--credentials"),
                     m_options.accessKeyId + QLatin1Char(':') + m_options.secretAccessKey,
                     QStringLiteral("--request-log"), m_workDir.filePath(QStringLiteral("requests.jsonl")),
                     QStringLiteral("--max-skew-seconds"), QString::number(m_options.maxSkewSeconds),
                     QStringLiteral("--exit-on-stdin-close")};
    for (const auto &extra : m_options.extraBuckets)
        args << QStringLiteral("--bucket") << extra.first + QLatin1Char('=') + extra.second;
    if (!m_options.seedDir.isEmpty())
        args << QStringLiteral("--seed") << m_options.bucket + QLatin1Char('=') + m_options.seedDir;
    if (!m_options.seedObjects.isEmpty())
        args << QStringLiteral("--seed")
             << m_options.bucket + QLatin1Char('=') + m_workDir.filePath(QStringLiteral("seed"));
    if (!m_options.dataDir.isEmpty())
        args << QStringLiteral("--data-dir") << m_options.dataDir;
    if (m_options.delayMs > 0)
        args << QStringLiteral("--delay-ms") << QString::number(m_options.delayMs);
    if (m_options.hang)
        args << QStringLiteral("--hang");
    if (m_options.failFirst > 0)
        args << QStringLiteral("--fail-first") << QString::number(m_options.failFirst);
    return args;
}

// Keys may hold slashes: "a/b.bin" becomes seed/a/b.bin with folder a made first. A short write
// counts as failure.
bool S3TestServer::writeSeedObjects()
{
    const QDir seedDir(m_workDir.filePath(QStringLiteral("seed")));
    for (auto it = m_options.seedObjects.cbegin(); it != m_options.seedObjects.cend(); ++it) {
        const QString path = seedDir.filePath(it.key());
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            m_error = QStringLiteral("cannot create the seed folder for ") + it.key();
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
            m_error = QStringLiteral("cannot write seed object ") + it.key();
            return false;
        }
    }
    return true;
}

bool S3TestServer::start()
{
    // Any earlier process is ended first; m_workDir, and the files in it, stay the same across
    // restarts.
    stop();
    m_error.clear();
    if (!m_workDir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: ") + m_workDir.errorString();
        return false;
    }
    if (!m_options.seedObjects.isEmpty() && !writeSeedObjects())
        return false;
    const QStringList args = commandLine();
    if (args.first().isEmpty()) {
        m_error = QStringLiteral("node is not installed (run scripts/install-deps.sh)");
        return false;
    }
    // Checked before launching, so missing packages give a clear message instead of a failure
    // inside node.
    if (!QFileInfo::exists(QStringLiteral(QUORVEX_SOURCE_DIR "/testservers/s3/node_modules/s3rver"))) {
        m_error = QStringLiteral("the S3 test server's packages are missing (run scripts/install-deps.sh)");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // node's error output goes straight to the test's, while standard output stays readable for
    // the READY line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(args.first(), args.mid(1));
    if (!m_process->waitForStarted(StartLimitMs)) {
        m_error = QStringLiteral("cannot start node: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // One deadline covers the whole first line, however many partial reads it takes.
    const QDeadlineTimer deadline(StartLimitMs);
    while (!m_process->canReadLine()) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()
            || !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A full line may have arrived along with the exit or timeout; it is still accepted.
            if (m_process->canReadLine())
                break;
            m_error = m_process->state() == QProcess::Running
                ? QStringLiteral("the S3 test server did not report READY")
                : QStringLiteral("the S3 test server exited with code %1 before it was ready (see its error output)")
                      .arg(m_process->exitCode());
            stop();
            return false;
        }
    }
    const QByteArray line = m_process->readLine().trimmed();
    const QByteArray prefix("READY http://127.0.0.1:");
    bool ok = false;
    const uint port = line.startsWith(prefix) ? line.mid(prefix.size()).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        m_error = QStringLiteral("unexpected first line from the S3 test server: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    m_port = quint16(port);
    return true;
}

void S3TestServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(StopLimitMs)) {
            m_process->kill();
            m_process->waitForFinished(StopLimitMs);
        }
    }
    m_process.reset();
    // Port 0 makes isRunning() false and port() return 0.
    m_port = 0;
}

bool S3TestServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running && m_port != 0;
}

QUrl S3TestServer::endpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QList<QJsonObject> S3TestServer::requests() const
{
    QList<QJsonObject> result;
    QFile file(m_workDir.filePath(QStringLiteral("requests.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QList<QByteArray> lines = file.readAll().split('\n');
    // Each complete record ends with a newline, so the last piece is empty or half written;
    // dropping it avoids parsing a partial line. Lines that are not valid JSON become empty
    // objects.
    lines.removeLast(); // empty, or a line still being written
    for (const QByteArray &line : qAsConst(lines)) {
        if (!line.trimmed().isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

void S3TestServer::clearRequests()
{
    QFile file(m_workDir.filePath(QStringLiteral("requests.jsonl")));
    // Empties the log in place; before the server has written anything there is nothing to clear.
    if (file.exists())
        file.resize(0);
}

// Uses the current port, so it is only meaningful after start(); before it the endpoint has port
// 0.
QJsonObject S3TestServer::storeRegion() const
{
    return QJsonObject{
        {QStringLiteral("endpoint"), endpoint().toString()},
        {QStringLiteral("region"), m_options.region},
        {QStringLiteral("addressing"), QStringLiteral("path")},
        {QStringLiteral("bucket"), m_options.bucket},
        {QStringLiteral("dir"), m_options.storeDir},
        {QStringLiteral("accessKeyId"), m_options.accessKeyId},
        {QStringLiteral("secretAccessKey"), m_options.secretAccessKey},
    };
}

bool S3TestServer::writeStoreConfig(const QString &path, const QList<QJsonObject> &regions, QString *error)
{
    QJsonArray array;
    for (const QJsonObject &region : regions)
        array.append(region);
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("regions"), array}}).toJson());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
