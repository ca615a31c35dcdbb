/*
 * Tests how store regions are built and chosen. S3Endpoint is made either from a bare host, giving
 * virtual-hosted HTTPS with the region taken from the host, or from a URL with an explicit region
 * and addressing. StoreConfigLoader supplies two built-in regions and reads override files,
 * rejecting a broken file whole without touching the list it was given. CloudAWS falls back to the
 * built-in regions on a broken override and clamps a stored region index. Override files are
 * numbered files in a temporary folder that is also the working folder.
 */
#include "CloudAWS.h"
#include "Global.h"
#include "S3Endpoint.h"
#include "StoreConfigLoader.h"

#include <QDir>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One valid region; other tests make variants by replacing substrings, and "4568", "cn-north-1",
// "path" and "quorvex" each occur once in it, so every replacement hits only the intended field.
const QByteArray kGoodRegion =
    "{\"endpoint\": \"http://127.0.0.1:4568\", \"region\": \"cn-north-1\", "
    "\"addressing\": \"path\", \"bucket\": \"quorvex\", \"dir\": \"firmware\", "
    "\"accessKeyId\": \"AKID\", \"secretAccessKey\": \"SECRET\"}";

} // namespace

class TestStoreConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hostEndpoints_data();
    void hostEndpoints();
    void urlEndpointsAddressObjects_data();
    void urlEndpointsAddressObjects();
    void builtInRegionsAreRegionalHttpsEndpoints();
    void overrideFileReadInOrder();
    void malformedOverrideRejectedWhole_data();
    void malformedOverrideRejectedWhole();
    void storeFallsBackToBuiltInOnBrokenOverride();
    void storedRegionIndexOutOfRangeMeansFirst_data();
    void storedRegionIndexOutOfRangeMeansFirst();

private:
    QString write(const QByteArray &content);

    QTemporaryDir m_dir;
    // Numbers each written file, store1.json, store2.json and so on, so no test reads a file left
    // by an earlier one.
    int m_files = 0;
};

void TestStoreConfig::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));  // the settings file lives in the working folder
}

QString TestStoreConfig::write(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("store%1.json").arg(++m_files));
    QFile file(path);
    // An empty path is returned when the file cannot be opened or fully written.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

void TestStoreConfig::hostEndpoints_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QByteArray>("region");  // empty: rejected
    // The region is the host's second dot-separated label, so "s3.local" gives local; a single
    // label, an empty label or a scheme makes the host invalid.
    QTest::newRow("china") << "s3.cn-north-1.amazonaws.com.cn" << QByteArray("cn-north-1");
    QTest::newRow("tokyo") << "s3.ap-northeast-1.amazonaws.com" << QByteArray("ap-northeast-1");
    QTest::newRow("two labels") << "s3.local" << QByteArray("local");
    QTest::newRow("one label") << "localhost" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("empty label") << "s3..example.com" << QByteArray();
    QTest::newRow("url instead of host") << "https://s3.example.com" << QByteArray();
}

void TestStoreConfig::hostEndpoints()
{
    QFETCH(QString, host);
    QFETCH(QByteArray, region);
    const S3Endpoint endpoint = S3Endpoint::fromHost(host);
    QCOMPARE(endpoint.isValid(), !region.isEmpty());
    // An error text is present exactly when the endpoint is invalid.
    QCOMPARE(endpoint.errorText().isEmpty(), endpoint.isValid());
    if (endpoint.isValid()) {
        QCOMPARE(endpoint.signingRegion(), region);
        // Host endpoints address objects virtual-hosted over HTTPS, with the bucket in front of
        // the host, while the location query goes path-style to the host itself.
        QCOMPARE(endpoint.objectUrl("quorvex", "firmware/index.json").toString(),
                 "https://quorvex." + host + "/firmware/index.json");
        QCOMPARE(endpoint.locationUrl("quorvex").toString(), "https://" + host + "/quorvex?location");
    }
}

void TestStoreConfig::urlEndpointsAddressObjects_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("addressing");
    QTest::addColumn<QString>("objectUrl");
    QTest::addColumn<QByteArray>("objectHost");
    QTest::addColumn<QByteArray>("endpointHost");
    QTest::newRow("path style with port")
        << "http://127.0.0.1:4568" << int(S3Endpoint::PathStyle)
        << "http://127.0.0.1:4568/quorvex/firmware/a%3Fb.bin" << QByteArray("127.0.0.1:4568")
        << QByteArray("127.0.0.1:4568");
    QTest::newRow("virtual without port")
        << "https://store.example.com" << int(S3Endpoint::VirtualHosted)
        << "https://quorvex.store.example.com/firmware/a%3Fb.bin"
        << QByteArray("quorvex.store.example.com") << QByteArray("store.example.com");
}

void TestStoreConfig::urlEndpointsAddressObjects()
{
    QFETCH(QString, url);
    QFETCH(int, addressing);
    QFETCH(QString, objectUrl);
    QFETCH(QByteArray, objectHost);
    QFETCH(QByteArray, endpointHost);
    // A URL endpoint takes its signing region and addressing from the caller, not from the host.
    const S3Endpoint endpoint = S3Endpoint::fromUrl(url, QStringLiteral("r-1"),
                                                    S3Endpoint::Addressing(addressing));
    QVERIFY2(endpoint.isValid(), qPrintable(endpoint.errorText()));
    // The '?' in the key must be encoded as %3F so it stays part of the path instead of starting a
    // query.
    QCOMPARE(endpoint.objectUrl("quorvex", "firmware/a?b.bin").toString(QUrl::FullyEncoded), objectUrl);
    // Path style keeps the endpoint host, port included, for objects; virtual-hosted style puts
    // the bucket in front, while endpointHost stays without it.
    QCOMPARE(endpoint.objectHost("quorvex"), objectHost);
    QCOMPARE(endpoint.endpointHost(), endpointHost);
    QCOMPARE(endpoint.signingRegion(), QByteArray("r-1"));
}

void TestStoreConfig::builtInRegionsAreRegionalHttpsEndpoints()
{
    const QList<StoreRegion> regions = StoreConfigLoader::builtIn();
    QCOMPARE(regions.size(), 2);
    const QByteArray names[] = {"cn-north-1", "ap-northeast-1"};
    for (int i = 0; i < 2; ++i) {
        const StoreRegion &region = regions.at(i);
        QVERIFY(region.endpoint.isValid());
        // The second dot label of each built-in endpoint names its region, cn-north-1 first, then
        // ap-northeast-1.
        QCOMPARE(region.endpointText.split('.').value(1).toLatin1(), names[i]);
        QCOMPARE(region.endpoint.signingRegion(), names[i]);
        QCOMPARE(region.bucket, QStringLiteral("quorvex"));
        QCOMPARE(region.dir, QStringLiteral("firmware"));
        // Only the lengths of the built-in keys are checked, not their values.
        QCOMPARE(region.accessKeyId.size(), 20);
        QCOMPARE(region.secretAccessKey.size(), 40);
        QNetworkRequest request;
        region.endpoint.applyTls(request);
        // Built-in endpoints require the TLS peer to be verified.
        QCOMPARE(request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
        QCOMPARE(region.endpoint.objectUrl("quorvex", "k").scheme(), QStringLiteral("https"));
    }
}

void TestStoreConfig::overrideFileReadInOrder()
{
    QByteArray second = kGoodRegion;
    // The second region differs in port, region and addressing; chaining the replaces works
    // because each text occurs once.
    second.replace("4568", "4569").replace("cn-north-1", "ap-northeast-1").replace("path", "virtual");
    const QString path = write("{\"regions\": [" + kGoodRegion + "," + second + "]}");
    QList<StoreRegion> regions;
    QString error;
    QVERIFY2(StoreConfigLoader::loadFile(path, &regions, &error), qPrintable(error));
    QCOMPARE(regions.size(), 2);
    QCOMPARE(regions[0].endpoint.endpointHost(), QByteArray("127.0.0.1:4568"));
    QCOMPARE(regions[0].endpoint.addressing(), S3Endpoint::PathStyle);
    QCOMPARE(regions[1].endpoint.signingRegion(), QByteArray("ap-northeast-1"));
    QCOMPARE(regions[1].endpoint.addressing(), S3Endpoint::VirtualHosted);
    // Fields left alone, such as the access key id, are carried over unchanged.
    QCOMPARE(regions[1].accessKeyId, QStringLiteral("AKID"));
}

void TestStoreConfig::malformedOverrideRejectedWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // Builds a two-region file whose first region is good and whose second has one text replaced,
    // so errors in it must name region 1, counting from 0.
    const auto withField = [](const QByteArray &from, const QByteArray &to) {
        QByteArray region = kGoodRegion;
        return "{\"regions\": [" + kGoodRegion + "," + region.replace(from, to) + "]}";
    };
    // reason is a piece of text the error must contain, not the whole message.
    QTest::newRow("not json") << QByteArray("{\"regions\": [") << "not valid JSON";
    QTest::newRow("no regions") << QByteArray("{}") << "\"regions\"";
    QTest::newRow("empty regions") << QByteArray("{\"regions\": []}") << "\"regions\"";
    QTest::newRow("region not object") << QByteArray("{\"regions\": [1]}") << "region 0";
    QTest::newRow("missing secret") << withField("\"secretAccessKey\": \"SECRET\"", "\"x\": 1")
                                    << "region 1: \"secretAccessKey\"";
    QTest::newRow("number as bucket") << withField("\"quorvex\"", "7") << "\"bucket\"";
    QTest::newRow("unknown addressing") << withField("\"path\"", "\"dns\"") << "\"addressing\"";
    QTest::newRow("endpoint without scheme") << withField("http://127.0.0.1:4568", "127.0.0.1:4568")
                                             << "not an http or https URL";
    QTest::newRow("endpoint with path") << withField("4568", "4568/s3") << "must not have a path";
    QTest::newRow("missing ca file") << withField("\"dir\"", "\"caFile\": \"/nonexistent.pem\", \"dir\"")
                                     << "\"caFile\"";
}

void TestStoreConfig::malformedOverrideRejectedWhole()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // The list starts with the built-in regions; a refused file must leave it exactly as it was.
    QList<StoreRegion> regions = StoreConfigLoader::builtIn();
    QString error;
    QVERIFY(!StoreConfigLoader::loadFile(write(content), &regions, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(regions.size(), 2);
    QCOMPARE(regions[0].endpointText, StoreConfigLoader::builtIn()[0].endpointText);
    QCOMPARE(regions[1].endpointText, StoreConfigLoader::builtIn()[1].endpointText);
}

void TestStoreConfig::storeFallsBackToBuiltInOnBrokenOverride()
{
    const QString path = write("{\"regions\": [" + kGoodRegion + ", {\"endpoint\": 5}]}");
    // CloudAWS reads the override path from this environment variable when it is constructed.
    qputenv(StoreConfigLoader::kEnvironmentVariable, path.toLocal8Bit());
    // The critical message naming region 1 is expected; QTest fails the function if it is never
    // emitted.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Store configuration ignored.*region 1"));
    const CloudAWS store;
    // Unset straight after construction, so later tests run without the override.
    qunsetenv(StoreConfigLoader::kEnvironmentVariable);
    QVERIFY(store.storeConfigError().contains(QStringLiteral("region 1")));
    QCOMPARE(store.regionCount(), 2);
    QCOMPARE(store.configuration(0).value(CloudAWS::S3Url), StoreConfigLoader::builtIn()[0].endpointText);
    QCOMPARE(store.configuration(1).value(CloudAWS::BucketName), QStringLiteral("quorvex"));
    // A region's configuration holds six entries, and an index past the last region gives an empty
    // one.
    QCOMPARE(store.configuration(1).size(), 6);
    QVERIFY(store.configuration(2).isEmpty());
}

void TestStoreConfig::storedRegionIndexOutOfRangeMeansFirst_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    // Stored text maps to currentIndex: 0 and 1 are kept, -1 means none chosen, and a value too
    // large, another negative or a non-number becomes 0.
    QTest::newRow("first") << "0" << 0;
    QTest::newRow("second") << "1" << 1;
    QTest::newRow("none chosen") << "-1" << -1;
    QTest::newRow("too large") << "7" << 0;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("not a number") << "abc" << 0;
}

void TestStoreConfig::storedRegionIndexOutOfRangeMeansFirst()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    // The stored value goes through the global settings, which live in the working folder set in
    // initTestCase.
    Global::instance()->setConfig(Global::CloudDefaultIndex, stored);
    const CloudAWS store;
    QCOMPARE(store.currentIndex(), index);
}

QTEST_GUILESS_MAIN(TestStoreConfig)
#include "tst_storeconfig.moc"
