#include "CloudStoreFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTest>

namespace {

int countEntries(const QString &path)
{
    return QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

int threadCount()
{
    return countEntries(QStringLiteral("/proc/self/task"));
}

int fdCount()
{
    return countEntries(QStringLiteral("/proc/self/fd"));
}

QByteArray residentSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified();
    }
    return {};
}

} // namespace

// Every store operation builds a client with its own network thread; none of them may stay
// behind, whether the operation succeeded, failed, or met a server that never answers.
class TestCloudResources : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void storeOperationsLeaveNoThreadsOrDescriptors();

private:
    CloudStoreFixture m_fixture;
};

void TestCloudResources::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_fixture.workDir()));
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
}

void TestCloudResources::storeOperationsLeaveNoThreadsOrDescriptors()
{
    const auto server = CloudStoreFixture::startRegion(0);
    QVERIFY(server->isRunning());
    S3TestServer::Options silentOptions = CloudStoreFixture::regionOptions(1);
    silentOptions.hang = true;
    S3TestServer silent(silentOptions);
    QVERIFY2(silent.start(), qPrintable(silent.errorString()));

    const auto store = m_fixture.store({server->storeRegion()});
    const auto stuck = m_fixture.store({silent.storeRegion()});
    stuck->setTransferTimeout(300);

    const auto operation = [&](int i) {
        switch (i % 4) {
        case 0:
            return store->download(QStringLiteral("index.json")) == "zero";
        case 1:
            return store->upload(QStringLiteral("K3_v1.0.%1.bin").arg(i), QByteArray(2048, char(i)));
        case 2:
            store->ping();
            return store->currentIndex() == 0;
        default:
            return store->download(QStringLiteral("missing.bin")).isEmpty();
        }
    };
    // The first operations set up the framework's process-wide helpers.
    for (int i = 0; i < 4; ++i)
        QVERIFY(operation(i));
    QVERIFY(stuck->download(QStringLiteral("index.json")).isEmpty());

    const int threads = threadCount();
    const int fds = fdCount();
    const QByteArray rssBefore = residentSize();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 200; ++i) {
        QVERIFY2(operation(i), qPrintable(QStringLiteral("operation %1").arg(i)));
        if (i % 25 == 0)
            QVERIFY(stuck->download(QStringLiteral("index.json")).isEmpty());
    }
    const qint64 elapsed = timer.elapsed();

    // Joined threads leave the kernel's task list a moment later; threads of the framework's
    // own that were still winding down at the start may be gone by now.
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threads, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(fdCount() <= fds, 30000);
    qInfo().noquote() << QStringLiteral("200 store operations and 8 stuck downloads: %1 ms; "
                                        "resident size %2 -> %3")
                             .arg(elapsed)
                             .arg(QString::fromLatin1(rssBefore), QString::fromLatin1(residentSize()));
}

QTEST_GUILESS_MAIN(TestCloudResources)
#include "tst_cloudresources.moc"
