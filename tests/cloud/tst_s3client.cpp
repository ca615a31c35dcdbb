/*
 * Exercises S3Client against one in-process S3TestServer, started in initTestCase and kept for the
 * whole case, whose request log init() clears before each test function. Each test builds a client
 * from the server's credentials and path-style endpoint, makes put, get or size calls, and checks
 * both the S3Reply and the exact requests the server logged. The cases cover round trips with
 * awkward keys, how failures map to S3ErrorKind, header validation before sending, per-client
 * caching of bucket regions, signing for a bucket in another region, one client shared across
 * threads, timeouts against a server that never answers, and a malformed endpoint that is rejected
 * before anything goes out.
 */
#include "S3Client.h"
#include "S3TestServer.h"

#include <QRegularExpression>
#include <QTest>
#include <QtConcurrent>

namespace {

// Seeded at firmware/index.json when the server starts, so read-only tests have an existing object
// without uploading one first.
const QByteArray kCatalog = "{\"K3\":[{\"version\":\"5.2.44\"}]}";

S3Endpoint endpointOf(const S3TestServer &server)
{
    // Path style keeps the bucket name in the URL path, so one local server address can serve
    // every bucket. The server's own region becomes the endpoint's signing region.
    return S3Endpoint::fromUrl(server.endpoint().toString(), server.region(), S3Endpoint::PathStyle);
}

// (method, query) of every request the server answered since the last clear.
QStringList requestsSeen(const S3TestServer &server)
{
    // Method and query are joined with a space, so a plain object request reads "GET " with a
    // trailing blank and a region lookup reads "GET location". The tests compare against these
    // exact strings.
    QStringList seen;
    for (const QJsonObject &request : server.requests())
        seen << request.value("method").toString() + ' ' + request.value("query").toString();
    return seen;
}

} // namespace

// Registering the enum lets it serve as a QTest data column and as a QCOMPARE argument in
// failuresBecomeErrorKinds.
Q_DECLARE_METATYPE(S3ErrorKind)

class TestS3Client : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void putGetAndSizeRoundTrip_data();
    void putGetAndSizeRoundTrip();
    void failuresBecomeErrorKinds_data();
    void failuresBecomeErrorKinds();
    void putHeadersReachTheStore();
    void sizeOfMissingKeyIsAnsweredByS3();
    void bucketRegionLookedUpOncePerClient();
    void requestsSignedWithTheBucketsOwnRegion();
    void threadsSharingOneClientGetTheirOwnAnswers();
    void silentServerEndsInNetworkError();
    void endpointWithOneLabelSendsNothing();

private:
    S3Client client(const QString &secret = QString()) const;

    // Held by pointer because it is created in initTestCase and must outlive every test function.
    std::unique_ptr<S3TestServer> m_server;
};

void TestS3Client::initTestCase()
{
    S3TestServer::Options options;
    options.seedObjects.insert(QStringLiteral("firmware/index.json"), kCatalog);
    // A second bucket in another region, used by requestsSignedWithTheBucketsOwnRegion.
    options.extraBuckets.append({QStringLiteral("tokyo"), QStringLiteral("ap-northeast-1")});
    m_server.reset(new S3TestServer(options));
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void TestS3Client::init()
{
    // After this, requests() reflects only the current test function. The "sent" column and the
    // request lists in the region tests depend on that.
    m_server->clearRequests();
}

S3Client TestS3Client::client(const QString &secret) const
{
    // An empty secret means "use the server's real secret". Data rows pass QString() for normal
    // calls and a bogus secret only where a signature failure is wanted.
    return S3Client(m_server->accessKeyId(),
                    secret.isEmpty() ? m_server->secretAccessKey() : secret, endpointOf(*m_server));
}

void TestS3Client::putGetAndSizeRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("content");
    // The rows cover a large body, keys that need percent-encoding in the path (a space,
    // sub-delimiters, UTF-8), and an empty object whose size must read back as a known 0.
    QTest::newRow("firmware file") << "firmware/K3_v5.2.44.bin" << QByteArray(70000, '\x5a');
    QTest::newRow("space in key") << "firmware/with space.bin" << QByteArray("a b");
    QTest::newRow("sub-delimiters in key") << "firmware/a$b+c(1).bin" << QByteArray("$+()");
    QTest::newRow("non-ascii key") << QString::fromUtf8("firmware/\xc3\xa9t\xc3\xa9.json")
                                   << QByteArray("{}");
    QTest::newRow("empty object") << "firmware/empty.bin" << QByteArray();
}

void TestS3Client::putGetAndSizeRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, content);
    const S3Client s3 = client();
    const S3Reply put = s3.put("quorvex", key, content);
    QVERIFY2(put.isSuccess(), qPrintable(put.errorText()));
    const S3Reply get = s3.get("quorvex", key);
    QVERIFY2(get.isSuccess(), qPrintable(get.errorText()));
    QCOMPARE(get.value(), content);
    const S3Reply size = s3.size("quorvex", key);
    QVERIFY(size.isSuccess());
    // sizeKnown is checked apart from size(), so the empty-object row must report a known size of
    // 0 rather than no size.
    QVERIFY(size.sizeKnown());
    QCOMPARE(size.size(), qint64(content.size()));
}

void TestS3Client::failuresBecomeErrorKinds_data()
{
    QTest::addColumn<QByteArray>("bucket");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<S3ErrorKind>("kind");
    QTest::addColumn<QString>("text");  // expected start of the error text
    QTest::addColumn<bool>("sent");     // whether any request reached the server

    // The rows with sent=false (empty bucket, empty key, malformed headers) must be rejected by
    // the client itself. The server log, cleared by init(), must therefore stay empty.
    const QStringList none;
    QTest::newRow("missing key") << QByteArray("quorvex") << "firmware/none.bin" << QString() << none
                                 << S3ErrorKind::NoSuchKey << "The specified key does not exist." << true;
    QTest::newRow("missing bucket") << QByteArray("nobucket") << "firmware/index.json" << QString()
                                    << none << S3ErrorKind::NoSuchBucket
                                    << "The specified bucket does not exist" << true;
    // The server checks the signature and answers SignatureDoesNotMatch. That code has no kind of
    // its own, so it becomes OtherS3Error with "Code: Message" text.
    QTest::newRow("wrong secret") << QByteArray("quorvex") << "firmware/index.json"
                                  << "wrong/secret/wrong/secret/wrong/secret00" << none
                                  << S3ErrorKind::OtherS3Error << "SignatureDoesNotMatch: The request signature" << true;
    QTest::newRow("empty bucket") << QByteArray() << "firmware/index.json" << QString() << none
                                  << S3ErrorKind::EmptyBucketName << "Bucket name is empty" << false;
    QTest::newRow("empty key") << QByteArray("quorvex") << QString() << QString() << none
                               << S3ErrorKind::EmptyObjectName << "Object name is empty" << false;
    QTest::newRow("header without colon") << QByteArray("quorvex") << "firmware/x.bin" << QString()
                                          << QStringList{"Content-Type text/plain"}
                                          << S3ErrorKind::InvalidRequest << "Header entry" << false;
    QTest::newRow("header without name") << QByteArray("quorvex") << "firmware/x.bin" << QString()
                                         << QStringList{":text/plain"}
                                         << S3ErrorKind::InvalidRequest << "Header entry" << false;
    // A value containing CR LF would otherwise carry a second header onto the wire. The client
    // must refuse it as InvalidRequest before sending.
    QTest::newRow("header with line break") << QByteArray("quorvex") << "firmware/x.bin" << QString()
                                            << QStringList{"x-amz-meta-a:1\r\nx-amz-acl:public-read"}
                                            << S3ErrorKind::InvalidRequest << "Header entry" << false;
}

void TestS3Client::failuresBecomeErrorKinds()
{
    QFETCH(QByteArray, bucket);
    QFETCH(QString, key);
    QFETCH(QString, secret);
    QFETCH(QStringList, headers);
    QFETCH(S3ErrorKind, kind);
    QFETCH(QString, text);
    QFETCH(bool, sent);
    const S3Client s3 = client(secret);
    // An empty header list selects a get. A non-empty list selects a put with body "x", because
    // only put takes headers.
    const S3Reply reply = headers.isEmpty() ? s3.get(bucket, key) : s3.put(bucket, key, "x", headers);
    QVERIFY(!reply.isSuccess());
    QCOMPARE(reply.errorKind(), kind);
    QVERIFY2(reply.errorText().startsWith(text), qPrintable(reply.errorText()));
    QCOMPARE(!m_server->requests().isEmpty(), sent);
    // On NoSuchKey the reply's value still holds the server's raw XML error body.
    if (kind == S3ErrorKind::NoSuchKey)
        QVERIFY(reply.value().contains("<Code>NoSuchKey</Code>"));
}

void TestS3Client::putHeadersReachTheStore()
{
    const S3Client s3 = client();
    // Only the first colon separates name from value, so "x-amz-meta-built:12:30" stores the value
    // "12:30" and reads it back unchanged.
    const S3Reply put = s3.put("quorvex", "firmware/notes.txt", "hello",
                               {"Content-Type:text/plain", "x-amz-meta-built:12:30"});
    QVERIFY2(put.isSuccess(), qPrintable(put.errorText()));
    const S3Reply get = s3.get("quorvex", "firmware/notes.txt");
    QVERIFY(get.isSuccess());
    QCOMPARE(get.networkAnswer().rawHeader("Content-Type"), QByteArray("text/plain"));
    QCOMPARE(get.networkAnswer().rawHeader("x-amz-meta-built"), QByteArray("12:30"));
}

void TestS3Client::sizeOfMissingKeyIsAnsweredByS3()
{
    // "firmware" exists only as a prefix of other keys, not as an object. The test requires just a
    // successful reply with sizeKnown set, not any particular size.
    const S3Reply size = client().size("quorvex", "firmware");
    QVERIFY(size.isSuccess());
    QVERIFY(size.sizeKnown());
}

void TestS3Client::bucketRegionLookedUpOncePerClient()
{
    const S3Client s3 = client();
    QVERIFY(s3.get("quorvex", "firmware/index.json").isSuccess());
    // A fresh client first looks up the bucket's region ("GET location") and then sends the GET.
    // The later HEAD on the same client reuses the cached region, so only one request appears.
    QCOMPARE(requestsSeen(*m_server), (QStringList{"GET location", "GET "}));
    m_server->clearRequests();
    QVERIFY(s3.size("quorvex", "firmware/index.json").isSuccess());
    QCOMPARE(requestsSeen(*m_server), QStringList{"HEAD "});

    // A copy shares the cache; a new client starts over.
    m_server->clearRequests();
    const S3Client copy = s3;
    QVERIFY(copy.get("quorvex", "firmware/index.json").isSuccess());
    QCOMPARE(requestsSeen(*m_server), QStringList{"GET "});
    m_server->clearRequests();
    QVERIFY(client().get("quorvex", "firmware/index.json").isSuccess());
    // A newly built client has no cached region, so it again sends a lookup plus the GET.
    QCOMPARE(requestsSeen(*m_server).size(), 2);
}

void TestS3Client::requestsSignedWithTheBucketsOwnRegion()
{
    // The endpoint signs for cn-north-1; the bucket lives in ap-northeast-1 and the server
    // refuses requests signed for any other region, naming the region it wants.
    const S3Client s3 = client();
    const S3Reply put = s3.put("tokyo", "firmware/t.bin", "tokyo");
    QVERIFY2(put.isSuccess(), qPrintable(put.errorText()));
    // Expected log: a location lookup signed for the endpoint's region and refused, a second
    // lookup signed for the region named in that refusal, then the PUT signed for ap-northeast-1.
    QCOMPARE(requestsSeen(*m_server), (QStringList{"GET location", "GET location", "PUT "}));
    QCOMPARE(s3.get("tokyo", "firmware/t.bin").value(), QByteArray("tokyo"));
}

void TestS3Client::threadsSharingOneClientGetTheirOwnAnswers()
{
    const S3Client s3 = client();
    // Lengths 1000 to 1003, filled with 'a' to 'd', make every object distinct. An answer
    // delivered to the wrong thread then fails the comparison.
    for (int i = 0; i < 4; ++i)
        QVERIFY(s3.put("quorvex", QStringLiteral("firmware/t%1.bin").arg(i), QByteArray(1000 + i, 'a' + i)).isSuccess());
    const S3Client fresh = client();  // both threads race for the region lookup too
    QList<QFuture<QByteArray>> calls;
    for (int i = 0; i < 8; ++i) {
        // Each task captures its own copy of fresh; copies share the region cache. Task i reads
        // object i % 4, e.g. task 5 reads t1.bin and expects 1001 'b' bytes.
        calls.append(QtConcurrent::run([fresh, i] {
            return fresh.get("quorvex", QStringLiteral("firmware/t%1.bin").arg(i % 4)).value();
        }));
    }
    // result() blocks until that task has finished.
    for (int i = 0; i < calls.size(); ++i)
        QCOMPARE(calls[i].result(), QByteArray(1000 + i % 4, 'a' + i % 4));
}

void TestS3Client::silentServerEndsInNetworkError()
{
    S3TestServer::Options options;
    // With hang set the server accepts connections but never answers. The 500 ms transfer timeout
    // makes the get end as NetworkError instead of waiting forever.
    options.hang = true;
    S3TestServer silent(options);
    QVERIFY2(silent.start(), qPrintable(silent.errorString()));
    S3Client s3(silent.accessKeyId(), silent.secretAccessKey(), endpointOf(silent));
    s3.setTransferTimeout(500);
    const S3Reply reply = s3.get("quorvex", "firmware/index.json");
    QCOMPARE(reply.errorKind(), S3ErrorKind::NetworkError);
    QVERIFY(!reply.errorText().isEmpty());
}

void TestS3Client::endpointWithOneLabelSendsNothing()
{
    // ignoreMessage both silences the warning about dot-separated labels and makes the test fail
    // if that warning is not printed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("at least two dot-separated labels"));
    const S3Client s3(m_server->accessKeyId(), m_server->secretAccessKey(), QStringLiteral("localhost"));
    const S3Reply reply = s3.get("quorvex", QStringLiteral("firmware/index.json"));
    QCOMPARE(reply.errorKind(), S3ErrorKind::InvalidRequest);
    QVERIFY2(reply.errorText().contains(QStringLiteral("\"localhost\"")), qPrintable(reply.errorText()));
    // received being false shows that nothing went over the network. The error text quotes the
    // rejected host.
    QVERIFY(!reply.networkAnswer().received);
}

QTEST_GUILESS_MAIN(TestS3Client)
#include "tst_s3client.moc"
