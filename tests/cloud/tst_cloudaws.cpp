/*
 * Runs CloudAWS against two local S3TestServer regions started once for the whole test case, plus
 * slow, hanging or silent servers made for single tests. The fixture builds each store from a
 * region list. The store's chosen region index persists in configs.ini in the fixture's temporary
 * working folder, which init clears along with each server's request log. The tests check which
 * region a download reads from and how often it retries, that uploads reach every region, how ping
 * picks and saves the faster region, and that cancel ends a call without further attempts.
 */
#include "CloudStoreFixture.h"
#include "Global.h"
#include "S3Client.h"
#include "ScriptedHttpServer.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace {

// (method, path) of every request a server answered since its last clear.
QStringList requestsSeen(const S3TestServer &server)
{
    // Each entry reads like "GET /quorvex/firmware/index.json", or "GET /quorvex?location" when
    // the request had a query.
    QStringList seen;
    for (const QJsonObject &request : server.requests()) {
        const QString query = request.value("query").toString();
        seen << request.value("method").toString() + ' ' + request.value("path").toString()
                + (query.isEmpty() ? QString() : '?' + query);
    }
    return seen;
}

QVariant storedIndex()
{
    // A relative path, so this reads the file in the current folder, which initTestCase sets to
    // the fixture's temporary folder.
    return QSettings(QStringLiteral("configs.ini"), QSettings::IniFormat).value("CloudDefaultIndex");
}

void storeIndex(const QVariant &value)
{
    QSettings settings(QStringLiteral("configs.ini"), QSettings::IniFormat);
    // An invalid QVariant removes the key, so the next store starts with no saved region choice.
    if (value.isValid())
        settings.setValue("CloudDefaultIndex", value);
    else
        settings.remove("CloudDefaultIndex");
}

QByteArray objectIn(const S3TestServer &server, const QString &key)
{
    // A separate client with the region's own credentials and path-style addressing, so the check
    // does not go through the store under test.
    const S3Client client(server.accessKeyId(), server.secretAccessKey(),
                          S3Endpoint::fromUrl(server.endpoint().toString(), server.region(),
                                              S3Endpoint::PathStyle));
    return client.get(server.bucket().toLatin1(), key).value();
}

} // namespace

class TestCloudAWS : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void downloadComesFromCurrentRegion_data();
    void downloadComesFromCurrentRegion();
    void downloadRetriesAtMostThreeTimes();
    void downloadWithoutRegionSendsNothing();
    void uploadStoresInEveryRegion();
    void uploadReportsFalseWhenOneRegionFails();
    void pingKeepsFastFirstRegionAndProbesOnlyIt();
    void pingPrefersFasterRegion();
    void pingWithBothRegionsSlowTakesFastestOfAllPasses();
    void pingPassesOverRegionThatNeverAnswers();
    void cancelEndsCallWithoutRetrying_data();
    void cancelEndsCallWithoutRetrying();

private:
    CloudStoreFixture m_fixture;
    std::unique_ptr<S3TestServer> m_regions[2];
};

void TestCloudAWS::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_fixture.workDir()));  // the settings file lives in the working folder
    for (int i = 0; i < 2; ++i) {
        // These two servers live across all tests, so an object written by one test is seen by
        // later ones.
        m_regions[i] = CloudStoreFixture::startRegion(i);
        QVERIFY(m_regions[i]->isRunning());
    }
}

void TestCloudAWS::init()
{
    // Each test starts with empty request logs and no saved index.
    for (const auto &server : m_regions)
        server->clearRequests();
    storeIndex(QVariant());
}

void TestCloudAWS::downloadComesFromCurrentRegion_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("first region") << 0 << QByteArray("zero");
    QTest::newRow("second region") << 1 << QByteArray("one");
}

void TestCloudAWS::downloadComesFromCurrentRegion()
{
    QFETCH(int, index);
    QFETCH(QByteArray, content);
    storeIndex(index);
    const auto store = m_fixture.store({m_regions[0]->storeRegion(), m_regions[1]->storeRegion()});
    QCOMPARE(store->currentIndex(), index);
    QCOMPARE(store->download(QStringLiteral("index.json")), content);
    // One location lookup on the bucket, then the object read, both in the chosen region only.
    QCOMPARE(requestsSeen(*m_regions[index]),
             (QStringList{"GET /quorvex?location", "GET /quorvex/firmware/index.json"}));
    QVERIFY(m_regions[1 - index]->requests().isEmpty());
}

void TestCloudAWS::downloadRetriesAtMostThreeTimes()
{
    const auto store = m_fixture.store({m_regions[0]->storeRegion(), m_regions[1]->storeRegion()});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error: download the file may not exists!"));
    QVERIFY(store->download(QStringLiteral("K3_v0.0.1.bin")).isEmpty());
    const QString get = QStringLiteral("GET /quorvex/firmware/K3_v0.0.1.bin");
    // With no saved index the store uses region 0: one location lookup, then four reads of the
    // missing object, the first try plus three retries.
    QCOMPARE(requestsSeen(*m_regions[0]), (QStringList{"GET /quorvex?location", get, get, get, get}));
}

void TestCloudAWS::downloadWithoutRegionSendsNothing()
{
    // The test expects a saved -1 to mean no usable region, so download returns empty without
    // sending anything.
    storeIndex(-1);
    const auto store = m_fixture.store({m_regions[0]->storeRegion(), m_regions[1]->storeRegion()});
    QTest::ignoreMessage(QtWarningMsg, "Error: waiting S3 init finished!");
    QVERIFY(store->download(QStringLiteral("index.json")).isEmpty());
    QVERIFY(m_regions[0]->requests().isEmpty());
    QVERIFY(m_regions[1]->requests().isEmpty());
}

void TestCloudAWS::uploadStoresInEveryRegion()
{
    storeIndex(1);  // uploads ignore the current region
    const auto store = m_fixture.store({m_regions[0]->storeRegion(), m_regions[1]->storeRegion()});
    const QByteArray firmware(4096, '\x3c');
    QVERIFY(store->upload(QStringLiteral("K3_v9.9.9.bin"), firmware));
    QCOMPARE(objectIn(*m_regions[0], QStringLiteral("firmware/K3_v9.9.9.bin")), firmware);
    QCOMPARE(objectIn(*m_regions[1], QStringLiteral("firmware/K3_v9.9.9.bin")), firmware);
}

void TestCloudAWS::uploadReportsFalseWhenOneRegionFails()
{
    QJsonObject broken = m_regions[1]->storeRegion();
    // A secret that does not match region 1's key makes that server reject every signed request.
    broken.insert(QStringLiteral("secretAccessKey"), QStringLiteral("not/the/secret/of/this/region/at/all/000"));
    const auto store = m_fixture.store({m_regions[0]->storeRegion(), broken});
    QVERIFY(!store->upload(QStringLiteral("index.json"), "new catalog"));
    // Every one of the four attempts stopped at the refused region lookup.
    const QList<QJsonObject> refused = m_regions[1]->requests();
    QCOMPARE(refused.size(), 4);
    for (const QJsonObject &request : refused)
        QCOMPARE(request.value("code").toString(), QStringLiteral("SignatureDoesNotMatch"));
    // The failing region does not stop the upload to region 0, yet upload still returns false, and
    // region 1 keeps its seeded content.
    QCOMPARE(objectIn(*m_regions[0], QStringLiteral("firmware/index.json")), QByteArray("new catalog"));
    QCOMPARE(objectIn(*m_regions[1], QStringLiteral("firmware/index.json")), QByteArray("one"));

    // Leave the catalog as the other tests expect it.
    S3Client(m_regions[0]->accessKeyId(), m_regions[0]->secretAccessKey(),
             S3Endpoint::fromUrl(m_regions[0]->endpoint().toString(), m_regions[0]->region(),
                                 S3Endpoint::PathStyle))
        .put("quorvex", QStringLiteral("firmware/index.json"), "zero");
}

void TestCloudAWS::pingKeepsFastFirstRegionAndProbesOnlyIt()
{
    const auto store = m_fixture.store({m_regions[0]->storeRegion(), m_regions[1]->storeRegion()});
    // The spy shows that ping emits currentIndexChanged only when the index actually changes.
    QSignalSpy changes(store.get(), &CloudAWS::currentIndexChanged);
    store->ping();
    QCOMPARE(store->currentIndex(), 0);
    QVERIFY(changes.isEmpty());
    // INI values read back as strings, so the saved index 0 compares as "0".
    QCOMPARE(storedIndex(), QVariant(QStringLiteral("0")));
    // A fast first region gets one location lookup and one HEAD on the firmware folder, and region
    // 1 is never probed.
    QCOMPARE(requestsSeen(*m_regions[0]), (QStringList{"GET /quorvex?location", "HEAD /quorvex/firmware"}));
    QVERIFY(m_regions[1]->requests().isEmpty());
}

void TestCloudAWS::pingPrefersFasterRegion()
{
    // A region 0 server that delays each answer by 900 ms.
    const auto slow = CloudStoreFixture::startRegion(0, 900);
    QVERIFY(slow->isRunning());
    const auto store = m_fixture.store({slow->storeRegion(), m_regions[1]->storeRegion()});
    QCOMPARE(store->currentIndex(), 0);
    QSignalSpy changes(store.get(), &CloudAWS::currentIndexChanged);
    store->ping();
    QCOMPARE(store->currentIndex(), 1);
    // Exactly one change signal, carrying the new index 1.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().toInt(), 1);
    QCOMPARE(storedIndex(), QVariant(QStringLiteral("1")));
    // Two requests each, the location lookup and one HEAD, so a single pass decided.
    QCOMPARE(requestsSeen(*slow).size(), 2);
    QCOMPARE(requestsSeen(*m_regions[1]).size(), 2);  // one pass was enough

    // The choice survives into the next store.
    const auto next = m_fixture.store({slow->storeRegion(), m_regions[1]->storeRegion()});
    // The new store reads the index 1 that ping saved in configs.ini.
    QCOMPARE(next->currentIndex(), 1);
}

void TestCloudAWS::pingWithBothRegionsSlowTakesFastestOfAllPasses()
{
    // Each probe is two answers, so these regions take at least 1400 and 700 ms.
    const auto slower = CloudStoreFixture::startRegion(0, 700);
    const auto slow = CloudStoreFixture::startRegion(1, 350);
    QVERIFY(slower->isRunning() && slow->isRunning());
    const auto store = m_fixture.store({slower->storeRegion(), slow->storeRegion()});
    store->ping();
    // Region 1, at 350 ms per answer, wins even though both regions are slow.
    QCOMPARE(store->currentIndex(), 1);
    const auto heads = [](const S3TestServer &server) {
        return requestsSeen(server).filter(QStringLiteral("HEAD ")).size();
    };
    // Three HEAD probes per region: with no fast region, ping runs three passes and keeps the
    // fastest result.
    QCOMPARE(heads(*slower), 3);
    QCOMPARE(heads(*slow), 3);
}

void TestCloudAWS::pingPassesOverRegionThatNeverAnswers()
{
    S3TestServer::Options options = CloudStoreFixture::regionOptions(0);
    options.hang = true;
    S3TestServer silent(options);
    QVERIFY2(silent.start(), qPrintable(silent.errorString()));
    const auto store = m_fixture.store({silent.storeRegion(), m_regions[1]->storeRegion()});
    store->ping();  // returns: the silent region's probe ends at the ping time-out
    // The region that gave no answer is passed over, and the choice of region 1 is saved.
    QCOMPARE(store->currentIndex(), 1);
    QCOMPARE(storedIndex(), QVariant(QStringLiteral("1")));
}

void TestCloudAWS::cancelEndsCallWithoutRetrying_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("download") << "download";
    QTest::newRow("upload") << "upload";
    QTest::newRow("ping") << "ping";
}

void TestCloudAWS::cancelEndsCallWithoutRetrying()
{
    QFETCH(QString, call);
    ScriptedHttpServer silent([](const QByteArray &, const QByteArray &) {
        return ScriptedHttpServer::Answer();  // never answers
    });
    // Both store regions are built from this object, so both point at the same silent server, and
    // any retry or switch of region would raise requestCount above 1.
    const QJsonObject region{{"endpoint", silent.url()}, {"region", "cn-north-1"}, {"addressing", "path"},
                             {"bucket", "quorvex"}, {"dir", "firmware"}, {"accessKeyId", "AKIDLOCAL"},
                             {"secretAccessKey", "local"}};
    const auto store = m_fixture.store({region, region});
    store->setTransferTimeout(0);  // only the cancel ends a call
    const int indexBefore = store->currentIndex();
    // Returns whether the call succeeded; ping has no result, so its row always yields false and
    // only checks that the call returned.
    const auto run = [&store, call] {
        if (call == "download")
            return !store->download(QStringLiteral("index.json")).isEmpty();
        if (call == "upload")
            return store->upload(QStringLiteral("index.json"), "catalog");
        store->ping();
        return false;
    };
    QFuture<bool> waiting = QtConcurrent::run(run);
    // Waits until the first request is at the server, so the cancel hits a call in progress.
    QTRY_COMPARE_WITH_TIMEOUT(silent.requestCount(), 1, 20000);
    QVERIFY(!waiting.isFinished());

    store->cancel();
    waiting.waitForFinished();
    QVERIFY(!waiting.result());
    // The call that was cut short made no further attempt, in any region, and a cut-short ping
    // chose no region.
    QCOMPARE(silent.requestCount(), 1);
    QCOMPARE(store->currentIndex(), indexBefore);
    // init removed the saved index, and a ping that was cut short must not write one.
    QVERIFY(!storedIndex().isValid());

    // Later calls send nothing.
    QVERIFY(!run());
    QCOMPARE(silent.requestCount(), 1);
}

QTEST_GUILESS_MAIN(TestCloudAWS)
#include "tst_cloudaws.moc"
