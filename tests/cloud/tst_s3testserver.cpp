// The local S3 test server must behave like a strict S3 endpoint, or the cloud tests that use it
// prove nothing: correctly signed requests pass, anything else is refused with S3's error document.

#include "S3TestRequest.h"
#include "S3TestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Answer = S3TestRequest::Answer;
using Headers = S3TestRequest::Headers;

// Seeded as firmware/index.json into the shared server and into other servers here; tests that
// fetch it compare the body byte for byte with this value, trailing newline included.
const QByteArray IndexJson = "{\"K3\":[{\"version\":\"5.2.44\"}]}\n";

// Ways in which authentication() spoils one signed PUT, with None leaving it correct. Some change
// the request fields before signing; the rest change the headers, the body or the path after
// signedHeaders() has run.
enum class Fault {
    None,
    WrongSecret,
    UnknownAccessKey,
    TamperedUserAgent,
    OtherPathThanSigned,
    NoAuthorization,
    BodyChangedAfterSigning,
    WrongRegion,
    UnsignedAmzHeader,
    StaleTimestamp,
    DateNotInScope,
};

} // namespace

// Registers Fault with Qt's meta-type system, which QTest::addColumn<Fault> and QFETCH need to
// carry it as row data.
Q_DECLARE_METATYPE(Fault)

class TestS3TestServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void authentication_data();
    void authentication();
    void missingObjectsAnswerLikeS3_data();
    void missingObjectsAnswerLikeS3();
    void bucketLocation_data();
    void bucketLocation();
    void putThenGetAndHead();
    void seedDirectoryKeysAreRelativePaths();
    void requestLogListsAnsweredRequestsInOrder();
    void delayHoldsEveryAnswer();
    void hangModeNeverAnswers();
    void failFirstSpendsOnlyObjectRequests();
    void keysWithDotSegmentsAreRefused_data();
    void keysWithDotSegmentsAreRefused();
    void virtualHostStyleNamesTheBucketInTheHost();
    void badCommandLinesStopBeforeReady_data();
    void badCommandLinesStopBeforeReady();
    void storeConfigDescribesEachServer();

private:
    // One server is shared by most test functions: started in initTestCase, checked and its log
    // cleared in init before each function, released in cleanupTestCase. Tests that need other
    // options start their own S3TestServer on the stack.
    std::unique_ptr<S3TestServer> m_server;
    // Holds the configuration files written by badCommandLinesStopBeforeReady_data; it lives as
    // long as the test object, so the paths in those rows stay valid.
    QTemporaryDir m_scratch;
};

void TestS3TestServer::initTestCase()
{
    S3TestServer::Options options;
    options.seedObjects.insert(QStringLiteral("firmware/index.json"), IndexJson);
    // A second bucket in us-east-1 lets bucketLocation check the empty constraint expected for
    // that region.
    options.extraBuckets.append({QStringLiteral("quorvex-east"), QStringLiteral("us-east-1")});
    m_server = std::make_unique<S3TestServer>(options);
    // A failure here aborts the whole test case, since every later function relies on m_server.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void TestS3TestServer::cleanupTestCase()
{
    m_server.reset();
}

void TestS3TestServer::init()
{
    QVERIFY(m_server->isRunning());
    // init runs before each test function, so requestLogListsAnsweredRequestsInOrder sees only its
    // own three requests.
    m_server->clearRequests();
}

void TestS3TestServer::authentication_data()
{
    // An empty code marks the one row expected to succeed.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("correct") << Fault::None << 200 << QString();
    QTest::newRow("wrong secret") << Fault::WrongSecret << 403 << "SignatureDoesNotMatch";
    QTest::newRow("user agent changed after signing") << Fault::TamperedUserAgent << 403 << "SignatureDoesNotMatch";
    QTest::newRow("other key than signed") << Fault::OtherPathThanSigned << 403 << "SignatureDoesNotMatch";
    QTest::newRow("unknown access key") << Fault::UnknownAccessKey << 403 << "InvalidAccessKeyId";
    QTest::newRow("no authorization") << Fault::NoAuthorization << 403 << "AccessDenied";
    QTest::newRow("unsigned x-amz header") << Fault::UnsignedAmzHeader << 403 << "AccessDenied";
    QTest::newRow("body changed after signing") << Fault::BodyChangedAfterSigning << 400 << "XAmzContentSHA256Mismatch";
    QTest::newRow("scope names another region") << Fault::WrongRegion << 400 << "AuthorizationHeaderMalformed";
    QTest::newRow("signed an hour ago") << Fault::StaleTimestamp << 403 << "RequestTimeTooSkewed";
    QTest::newRow("scope date differs from x-amz-date") << Fault::DateNotInScope << 400 << "AuthorizationHeaderMalformed";
}

// Each case is a PUT of the same object; only a correctly signed one may store it.
void TestS3TestServer::authentication()
{
    QFETCH(Fault, fault);
    QFETCH(int, status);
    QFETCH(QString, code);

    // Each row writes its own key, made from its percent-encoded data tag, so "wrong secret"
    // becomes auth-wrong%20secret; the correct row's stored object can never make another row's
    // GET find something.
    const QByteArray path = "/quorvex/firmware/auth-" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    S3TestRequest s(*m_server, "PUT", path);
    s.payload = "firmware bytes";
    // The body actually sent is kept apart from payload, which the signature covers; only
    // BodyChangedAfterSigning lets the two differ.
    QByteArray sentBody = s.payload;
    switch (fault) {
    // Sets the first character to 'x', or to 'y' when it already is 'x', so the secret always
    // differs while keeping its length.
    case Fault::WrongSecret: s.secret[0] = s.secret[0] == 'x' ? 'y' : 'x'; break;
    case Fault::UnknownAccessKey: s.accessKeyId = "QTESTKEYID9999999999"; break;
    case Fault::BodyChangedAfterSigning: sentBody = "other bytes"; break;
    case Fault::WrongRegion: s.region = "ap-northeast-1"; break;
    // The time moves an hour back before signing, so the signature is consistent with the headers
    // and only the clock check can refuse the request.
    case Fault::StaleTimestamp: s.time = s.time.addSecs(-3600); break;
    default: break;
    }
    // Faults applied from here on change what is sent after the signature was computed, so the
    // server's own computation must come out different.
    Headers headers = s.signedHeaders();
    for (auto &header : headers) {
        // Expecting SignatureDoesNotMatch for this change means user-agent is among the signed
        // headers.
        if (fault == Fault::TamperedUserAgent && header.first == "user-agent")
            header.second = "Qt5";
        // Moves x-amz-date one day ahead of the date in the credential scope; the expected
        // AuthorizationHeaderMalformed means the scope check is reported before the signature or
        // clock checks would refuse it.
        if (fault == Fault::DateNotInScope && header.first == "x-amz-date")
            header.second = s.time.addDays(1).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    }
    // Dropping the last header is how this case removes Authorization, so it depends on
    // signedHeaders() placing that header last.
    if (fault == Fault::NoAuthorization)
        headers.removeLast();
    // An x-amz- header outside the signed set must be refused with AccessDenied, not
    // SignatureDoesNotMatch, although the signature over the signed headers still holds.
    if (fault == Fault::UnsignedAmzHeader)
        headers.append(qMakePair(QByteArray("x-amz-meta-note"), QByteArray("added later")));
    // The path changes after signing, so the server computes its signature over another path; the
    // GET below then reads this changed path and must find nothing there.
    if (fault == Fault::OtherPathThanSigned)
        s.path = "/quorvex/firmware/other";

    const Answer put = s.send(headers, sentBody);
    QCOMPARE(put.status, status);
    QCOMPARE(put.errorCode(), code);
    // Refusals carry a request id too.
    QVERIFY(!put.requestId.isEmpty());
    // The message must match S3's wording exactly, not just the error code.
    if (code == QLatin1String("SignatureDoesNotMatch")) {
        QCOMPARE(put.element(QStringLiteral("Message")),
                 QStringLiteral("The request signature we calculated does not match the signature you "
                                "provided. Check your key and signing method."));
    }

    // A refused request must not have stored anything.
    const Answer get = S3TestRequest(*m_server, "GET", s.path).send();
    // Reading back s.path checks the key the request actually named.
    QCOMPARE(get.status, fault == Fault::None ? 200 : 404);
    if (fault == Fault::None)
        QCOMPARE(get.body, s.payload);
}

void TestS3TestServer::missingObjectsAnswerLikeS3_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // Both messages are compared exactly, including that the bucket message ends without a full
    // stop.
    QTest::newRow("missing key") << QByteArray("/quorvex/firmware/none.bin") << "NoSuchKey"
                                 << "The specified key does not exist.";
    QTest::newRow("missing bucket") << QByteArray("/nobucket/firmware/index.json") << "NoSuchBucket"
                                    << "The specified bucket does not exist";
}

void TestS3TestServer::missingObjectsAnswerLikeS3()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, code);
    QFETCH(QString, message);

    const Answer answer = S3TestRequest(*m_server, "GET", path).send();
    QCOMPARE(answer.status, 404);
    // A 404 reaches the client as QNetworkReply::ContentNotFoundError.
    QCOMPARE(answer.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(answer.errorCode(), code);
    QCOMPARE(answer.element(QStringLiteral("Message")), message);
    // The RequestId inside the error document must equal the id the answer reports in requestId.
    QCOMPARE(answer.element(QStringLiteral("RequestId")).toLatin1(), answer.requestId);
}

void TestS3TestServer::bucketLocation_data()
{
    QTest::addColumn<QByteArray>("bucket");
    QTest::addColumn<QByteArray>("signingRegion");
    QTest::addColumn<QString>("constraint");

    // Rows: the shared bucket asked in its own region; the same bucket asked with a request signed
    // for us-east-1, which must still report its own region; and the us-east-1 bucket, whose
    // constraint is empty.
    QTest::newRow("configured region") << QByteArray("quorvex") << QByteArray("cn-north-1") << "cn-north-1";
    QTest::newRow("asked through us-east-1") << QByteArray("quorvex") << QByteArray("us-east-1") << "cn-north-1";
    QTest::newRow("us-east-1 bucket is empty") << QByteArray("quorvex-east") << QByteArray("us-east-1") << QString();
}

void TestS3TestServer::bucketLocation()
{
    QFETCH(QByteArray, bucket);
    QFETCH(QByteArray, signingRegion);
    QFETCH(QString, constraint);

    S3TestRequest s(*m_server, "GET", '/' + bucket);
    // Makes the request GET /<bucket>?location, the bucket location query.
    s.query = "location";
    s.region = signingRegion;
    const Answer answer = s.send();
    QCOMPARE(answer.status, 200);
    // The element must be present even when its text is empty, as it is for the us-east-1 bucket.
    QVERIFY2(answer.body.contains("<LocationConstraint"), answer.body.constData());
    QCOMPARE(answer.element(QStringLiteral("LocationConstraint")), constraint);
}

void TestS3TestServer::putThenGetAndHead()
{
    const QByteArray path = "/quorvex/firmware/K3_v5.2.45.bin";
    // 70000 bytes is more than 64 KiB, and i * 7 narrowed to char gives varied non-text bytes
    // including NULs (i = 37 gives 259, stored as 3), so truncation or any text handling would
    // show in the comparison.
    QByteArray content(70000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    S3TestRequest put(*m_server, "PUT", path);
    put.payload = content;
    put.extraHeaders.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    QCOMPARE(put.send().status, 200);

    const Answer get = S3TestRequest(*m_server, "GET", path).send();
    QCOMPARE(get.status, 200);
    QCOMPARE(get.body, content);

    const Answer head = S3TestRequest(*m_server, "HEAD", path).send();
    QCOMPARE(head.status, 200);
    QCOMPARE(head.error, QNetworkReply::NoError);
    // HEAD reports the stored size in Content-Length, here "70000", while its body stays empty.
    QCOMPARE(head.contentLength, QByteArray::number(content.size()));
    QVERIFY(head.body.isEmpty());
    QVERIFY(!head.requestId.isEmpty());

    // A probe of a missing key is still answered by S3, with its request id.
    const Answer probe = S3TestRequest(*m_server, "HEAD", "/quorvex/firmware").send();
    QCOMPARE(probe.status, 404);
    QCOMPARE(probe.error, QNetworkReply::ContentNotFoundError);
    QVERIFY(!probe.requestId.isEmpty());
}

void TestS3TestServer::seedDirectoryKeysAreRelativePaths()
{
    // Builds a seed folder with a nested subfolder; the server must expose each file in the bucket
    // under its path relative to that folder, '/' separated.
    QTemporaryDir seed;
    QVERIFY(QDir(seed.path()).mkpath(QStringLiteral("firmware/old")));
    const QList<QPair<QString, QByteArray>> files{{QStringLiteral("firmware/index.json"), IndexJson},
                                                  {QStringLiteral("firmware/old/K3_v1.0.0.bin"), "old"}};
    for (const auto &file : files) {
        // Each QFile closes when it leaves scope at the end of its iteration, so the contents are
        // on disk before the server reads the folder.
        QFile out(seed.filePath(file.first));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    S3TestServer::Options options;
    options.region = QStringLiteral("ap-northeast-1");
    options.seedDir = seed.path();
    S3TestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    for (const auto &file : files) {
        const Answer answer = S3TestRequest(server, "GET", "/quorvex/" + file.first.toLatin1()).send();
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, file.second);
    }
}

void TestS3TestServer::requestLogListsAnsweredRequestsInOrder()
{
    // Three requests: a location query, an authenticated GET and a GET signed with a wrong secret;
    // the log must list them in the order they were answered.
    S3TestRequest location(*m_server, "GET", "/quorvex");
    location.query = "location";
    location.send();
    S3TestRequest(*m_server, "GET", "/quorvex/firmware/index.json").send();
    S3TestRequest wrong(*m_server, "GET", "/quorvex/firmware/index.json");
    wrong.secret = "not the secret";
    wrong.send();

    const QList<QJsonObject> log = m_server->requests();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0].value("query").toString(), QStringLiteral("location"));
    QCOMPARE(log[0].value("status").toInt(), 200);
    QCOMPARE(log[1].value("path").toString(), QStringLiteral("/quorvex/firmware/index.json"));
    // An authenticated request is logged with the access key id it used.
    QCOMPARE(log[1].value("accessKeyId").toString(), m_server->accessKeyId());
    QCOMPARE(log[2].value("code").toString(), QStringLiteral("SignatureDoesNotMatch"));
    // A request refused for its signature is logged with its error code and an empty access key
    // id.
    QCOMPARE(log[2].value("accessKeyId").toString(), QString());
}

void TestS3TestServer::delayHoldsEveryAnswer()
{
    S3TestServer::Options options;
    // Every answer is held back by at least 300 ms; the NoSuchKey answer below shows that error
    // answers are delayed too.
    options.delayMs = 300;
    S3TestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QElapsedTimer timer;
    timer.start();
    const Answer answer = S3TestRequest(server, "GET", "/quorvex/firmware/none").send();
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(answer.errorCode(), QStringLiteral("NoSuchKey"));
    // The delay is a lower bound; how much longer the machine takes is not checked.
    QVERIFY2(elapsed >= options.delayMs, qPrintable(QString::number(elapsed)));
}

void TestS3TestServer::hangModeNeverAnswers()
{
    S3TestServer::Options options;
    options.hang = true;
    S3TestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    S3TestRequest s(server, "GET", "/quorvex/firmware/index.json");
    // The client gives up after 500 ms; the abandoned reply reports OperationCanceledError and,
    // with no answer, status 0.
    const Answer answer = s.send(s.signedHeaders(), {}, 500);
    QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
    QCOMPARE(answer.status, 0);
    // Only answered requests are logged, so the held request leaves the log empty.
    QVERIFY(server.requests().isEmpty());
}

void TestS3TestServer::failFirstSpendsOnlyObjectRequests()
{
    S3TestServer::Options options;
    // The first two object requests fail with 500 InternalError; location queries neither fail nor
    // use up that count.
    options.failFirst = 2;
    options.seedObjects.insert(QStringLiteral("firmware/index.json"), IndexJson);
    S3TestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    S3TestRequest location(server, "GET", "/quorvex");
    location.query = "location";
    const S3TestRequest get(server, "GET", "/quorvex/firmware/index.json");

    // A location query before the failures must succeed and leave the count untouched.
    QCOMPARE(location.send().status, 200);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Answer failed = get.send();
        QCOMPARE(failed.status, 500);
        QCOMPARE(failed.errorCode(), QStringLiteral("InternalError"));
    }
    // By now the count is spent, so the third object request returns the seeded object.
    QCOMPARE(location.send().status, 200);
    const Answer answer = get.send();
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, IndexJson);
}

void TestS3TestServer::keysWithDotSegmentsAreRefused_data()
{
    QTest::addColumn<QByteArray>("path");

    // One row climbs above the bucket with parent segments; the other holds a current-folder
    // segment, which keys may not contain either.
    QTest::newRow("parent segments") << QByteArray("/quorvex/../../escape");
    QTest::newRow("current segment") << QByteArray("/quorvex/firmware/./escape");
}

// Objects are files of the storage folder; a key must never name a file outside it.
void TestS3TestServer::keysWithDotSegmentsAreRefused()
{
    QFETCH(QByteArray, path);

    QTemporaryDir root;
    S3TestServer::Options options;
    // The store sits two levels below the temporary root, so a file written near but outside it
    // would still be found by the scan of root below.
    options.dataDir = root.filePath(QStringLiteral("data/store"));
    S3TestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    S3TestRequest put(server, "PUT", path);
    put.payload = "outside";
    const Answer answer = put.sendRaw();
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.errorCode(), QStringLiteral("InvalidArgument"));
    QDirIterator files(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Every file under root must lie inside dataDir; appending '/' keeps a sibling folder such
        // as data/store2 from passing the prefix check.
        QVERIFY2(file.startsWith(options.dataDir + QLatin1Char('/')), qPrintable(file));
    }
}

void TestS3TestServer::virtualHostStyleNamesTheBucketInTheHost()
{
    // The Host header names the bucket as its first label, so the path holds only the key.
    const QByteArray host = "quorvex.s3.cn-north-1.example:" + QByteArray::number(m_server->port());
    S3TestRequest get(*m_server, "GET", "/firmware/index.json");
    // The request still goes to the shared server's port; only the Host header differs from a
    // path-style request.
    get.host = host;
    const Answer answer = get.sendRaw();
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, IndexJson);
}

void TestS3TestServer::badCommandLinesStopBeforeReady_data()
{
    QTest::addColumn<QStringList>("arguments");

    // Valid credentials, added to most rows so each fails only for the reason its name gives.
    const QStringList key{QStringLiteral("--credentials"), QStringLiteral("ID:SECRET")};
    QTest::newRow("no credentials") << QStringList();
    QTest::newRow("credentials without secret") << QStringList{QStringLiteral("--credentials"), QStringLiteral("ID")};
    // 70000 is above the highest TCP port, 65535.
    QTest::newRow("port out of range") << key + QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    // Seeds a bucket that was never configured.
    QTest::newRow("seed for unknown bucket") << key + QStringList{QStringLiteral("--seed"), QStringLiteral("other=.")};
    QTest::newRow("seed folder missing") << key + QStringList{QStringLiteral("--seed"), QStringLiteral("quorvex=/no/such/dir")};
    QTest::newRow("bucket without region") << key + QStringList{QStringLiteral("--bucket"), QStringLiteral("quorvex")};
    QTest::newRow("unknown flag") << key + QStringList{QStringLiteral("--verbose")};
    QTest::newRow("config file missing") << QStringList{QStringLiteral("--config"), m_scratch.filePath(QStringLiteral("none.json"))};
    const QString misspelt = m_scratch.filePath(QStringLiteral("misspelt.json"));
    QFile file(misspelt);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is valid JSON with credentials; its "prot" key is not one the server knows.
    file.write(R"({"prot": 0, "credentials": [{"accessKeyId": "ID", "secretAccessKey": "SECRET"}]})");
    file.close();
    QTest::newRow("config with unknown key") << QStringList{QStringLiteral("--config"), misspelt};
}

// A mistyped configuration must end the server with an explanation, never run a half-configured one.
void TestS3TestServer::badCommandLinesStopBeforeReady()
{
    QFETCH(QStringList, arguments);

    QProcess node;
    // Runs the server script with node directly, so its exit code and output are seen as they are;
    // if node cannot be found the start fails and waitForFinished returns false.
    node.start(QStandardPaths::findExecutable(QStringLiteral("node")),
               QStringList{QStringLiteral(QUORVEX_SOURCE_DIR "/testservers/s3/server.js")} + arguments);
    // Waits up to 60 seconds for the process to end on its own.
    QVERIFY(node.waitForFinished(60000));
    QCOMPARE(node.exitStatus(), QProcess::NormalExit);
    // Every row must end in a normal exit with code 2, not a crash.
    QCOMPARE(node.exitCode(), 2);
    // No READY line may have been printed on standard output, and standard error must hold the
    // explanation.
    QVERIFY(!node.readAllStandardOutput().contains("READY"));
    QVERIFY(!node.readAllStandardError().trimmed().isEmpty());
}

void TestS3TestServer::storeConfigDescribesEachServer()
{
    S3TestServer::Options second;
    // A second server with its own region and access key id, so the two written regions can be
    // told apart in every field that varies.
    second.region = QStringLiteral("ap-northeast-1");
    second.accessKeyId = QStringLiteral("QTESTKEYID0000000002");
    S3TestServer other(second);
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    // Both servers run at the same time on different ports.
    QVERIFY(other.port() != m_server->port());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    QString error;
    // Regions are written in the order given, the shared server first, which the loop below relies
    // on.
    QVERIFY2(S3TestServer::writeStoreConfig(path, {m_server->storeRegion(), other.storeRegion()}, &error),
             qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray regions = QJsonDocument::fromJson(file.readAll()).object().value("regions").toArray();
    QCOMPARE(regions.size(), 2);
    const QList<const S3TestServer *> servers{m_server.get(), &other};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject region = regions[i].toObject();
        QCOMPARE(region.value("endpoint").toString(), servers[i]->endpoint().toString());
        QCOMPARE(region.value("region").toString(), servers[i]->region());
        // Each region is written with path addressing, bucket quorvex and folder firmware,
        // whichever server it describes.
        QCOMPARE(region.value("addressing").toString(), QStringLiteral("path"));
        QCOMPARE(region.value("bucket").toString(), QStringLiteral("quorvex"));
        QCOMPARE(region.value("dir").toString(), QStringLiteral("firmware"));
        QCOMPARE(region.value("accessKeyId").toString(), servers[i]->accessKeyId());
        QCOMPARE(region.value("secretAccessKey").toString(), servers[i]->secretAccessKey());
    }
    // Writing into a folder that does not exist must return false; the error pointer may be left
    // out.
    QVERIFY(!S3TestServer::writeStoreConfig(dir.filePath(QStringLiteral("no/such/dir/store.json")), {}));
}

// Runs the tests under a QCoreApplication with no GUI; the moc include supplies the meta-object
// code for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestS3TestServer)
#include "tst_s3testserver.moc"
