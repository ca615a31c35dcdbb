/*
 * Tests Signature Version 4 signing at two levels. SigV4's free functions (canonical query and
 * URI, key derivation, sign) are checked against examples in a JSON data file and hand-picked
 * cases. S3Signer builds signed QNetworkRequests, takes its access key, secret and clock from
 * callables, and caches derived signing keys. Clocks are pinned to kNoon, so dates in headers and
 * credential scopes are fixed. CountingSigner counts secret fetches, and the tests read that count
 * as the number of key derivations per region and UTC date, including across midnight and under
 * concurrent use.
 */
#include "S3Signer.h"
#include "SigV4.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtConcurrent>

#include <atomic>

namespace {

// Pinned time: date stamp 20240305 and X-Amz-Date 20240305T142501Z in the expectations below.
const QDateTime kNoon(QDate(2024, 3, 5), QTime(14, 25, 1), Qt::UTC);

QJsonArray publishedExamples()
{
    // QUORVEX_SOURCE_DIR expands to a string literal joined to the relative path. A missing file
    // yields an empty array, which publishedExamples_data reports as a failure.
    QFile file(QStringLiteral(QUORVEX_SOURCE_DIR "/tests/cloud/data/sigv4-s3-examples.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("vectors")).toArray();
}

// Pulls "Signature=<hex>" out of an Authorization header.
QByteArray signatureOf(const QByteArray &authorization)
{
    const int at = authorization.indexOf("Signature=");
    // 10 is the length of "Signature=", so the hex digits that follow are returned. The result is
    // empty if the marker is absent.
    return at < 0 ? QByteArray() : authorization.mid(at + 10);
}

// A signer whose secret provider counts its calls and whose clock the test sets.
struct CountingSigner
{
    // Atomic because concurrentSignersDeriveOnce signs from pool threads at the same time.
    std::atomic<int> secretCalls{0};
    QDateTime now = kNoon;
    // The lambdas capture this. The clock set in the constructor reads now at each signing, so a
    // test moves time just by assigning now.
    S3Signer signer{[] { return QByteArray("AKIDEXAMPLE"); },
                    [this] {
                        ++secretCalls;
                        return QByteArray("secret/example");
                    }};
    CountingSigner()
    {
        signer.setClock([this] { return now; });
    }
    QNetworkRequest get(const QByteArray &region, const QByteArray &path = "/k")
    {
        // A GET with no caller headers and an empty body to host b.s3.example.com; only region and
        // path vary between calls.
        return signer.createSignedRequest("GET", QUrl("https://b.s3.example.com" + path), {},
                                          "b.s3.example.com", {}, region);
    }
};

} // namespace

class TestS3Signing : public QObject
{
    Q_OBJECT
private slots:
    void publishedExamples_data();
    void publishedExamples();
    void canonicalQuery_data();
    void canonicalQuery();
    void canonicalUri_data();
    void canonicalUri();
    void requestWithoutCallerHeadersSignsFourHeaders_data();
    void requestWithoutCallerHeadersSignsFourHeaders();
    void headerValuesTrimmedOnlyInSignature();
    void keyDerivedOncePerRegionAndDate();
    void newKeyAfterUtcMidnight();
    void concurrentSignersDeriveOnce();
    void sameInputsSameAuthorization();
    void emptyRegionLeavesEmptyScopeField();
};

void TestS3Signing::publishedExamples_data()
{
    QTest::addColumn<QJsonObject>("example");
    const QJsonArray examples = ::publishedExamples();
    QVERIFY2(!examples.isEmpty(), "signing examples file missing or empty");
    for (const QJsonValue &value : examples) {
        const QJsonObject example = value.toObject();
        const QByteArray name = (example.value("method").toString() + ' '
                                 + example.value("url").toString()).toUtf8();
        QTest::newRow(name.constData()) << example;
    }
}

void TestS3Signing::publishedExamples()
{
    QFETCH(QJsonObject, example);
    SigV4::HeaderList headers;
    const QJsonObject given = example.value("headers").toObject();
    for (auto it = given.begin(); it != given.end(); ++it)
        headers.append({it.key().toLatin1(), it.value().toString().toLatin1()});
    // The example's X-Amz-Date header gives the signing time, e.g. 20240305T142501Z becomes
    // 2024-03-05 14:25:01. fromString yields local time, so the date and time are rebuilt as UTC
    // below.
    const QDateTime time = QDateTime::fromString(given.value("X-Amz-Date").toString(),
                                                 QStringLiteral("yyyyMMdd'T'hhmmss'Z'"));
    QVERIFY(time.isValid());
    const QDateTime utc(time.date(), time.time(), Qt::UTC);
    const QByteArray region = example.value("region").toString().toLatin1();
    const QByteArray service = example.value("service").toString().toLatin1();
    const QByteArray key = SigV4::deriveSigningKey(
        example.value("secretAccessKey").toString().toLatin1(), SigV4::dateStamp(utc), region,
        service);
    // The payload string is hashed as UTF-8 and passed as lowercase hex, as it would appear in
    // x-amz-content-sha256.
    const QByteArray payloadHash = SigV4::hexSha256(example.value("payload").toString().toUtf8());

    const SigV4::Signature signature = SigV4::sign(
        example.value("method").toString().toLatin1(),
        QUrl(example.value("url").toString(), QUrl::TolerantMode), headers, payloadHash, utc,
        region, service, key, example.value("accessKeyId").toString().toLatin1());

    // Each stage is compared on its own, so a mismatch shows whether the canonical request, the
    // string to sign or only the final header diverged.
    QCOMPARE(QString::fromLatin1(signature.canonicalRequest), example.value("canonicalRequest").toString());
    QCOMPARE(QString::fromLatin1(signature.stringToSign), example.value("stringToSign").toString());
    QCOMPARE(QString::fromLatin1(signature.authorization), example.value("authorization").toString());
}

void TestS3Signing::canonicalQuery_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("canonical");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("bare name gains equals") << QByteArray("location") << QByteArray("location=");
    QTest::newRow("unsorted parts sorted") << QByteArray("b=2&a=1") << QByteArray("a=1&b=2");
    // Sorting compares whole "name=value" parts bytewise: "max-keys=2" comes before "prefix=J"
    // because 'm' precedes 'p'.
    QTest::newRow("sorted by whole part") << QByteArray("prefix=J&max-keys=2")
                                          << QByteArray("max-keys=2&prefix=J");
    QTest::newRow("existing escapes pass") << QByteArray("k=a%20b") << QByteArray("k=a%20b");
    // Within query values a space becomes %20, '/' becomes %2F and '+' becomes %2B. Sequences that
    // are already escaped pass unchanged.
    QTest::newRow("reserved bytes escaped") << QByteArray("k=a b/c+d") << QByteArray("k=a%20b%2Fc%2Bd");
    // "a=1&&b" splits into "a=1", "" and "b". The bare "b" gains "=", the empty part stays empty
    // and sorts first, giving "&a=1&b=".
    QTest::newRow("empty parts kept") << QByteArray("a=1&&b") << QByteArray("&a=1&b=");
}

void TestS3Signing::canonicalQuery()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, canonical);
    QCOMPARE(SigV4::canonicalQuery(raw), canonical);
}

void TestS3Signing::canonicalUri_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("canonical");
    QTest::newRow("no path") << "https://h.example.com?location" << QByteArray("/");
    QTest::newRow("plain key") << "https://h.example.com/firmware/index.json"
                               << QByteArray("/firmware/index.json");
    // '$' is legal in URLs but must still be escaped, as %24, in the canonical path.
    QTest::newRow("sub-delimiter escaped") << "https://h.example.com/a$b" << QByteArray("/a%24b");
    QTest::newRow("space escaped once") << "https://h.example.com/a b" << QByteArray("/a%20b");
    // An existing %20 stays as is rather than becoming %2520.
    QTest::newRow("escape not doubled") << "https://h.example.com/a%20b" << QByteArray("/a%20b");
    // 'é' is encoded as its UTF-8 bytes in uppercase hex, %C3%A9.
    QTest::newRow("non-ascii as utf-8") << QString::fromUtf8("https://h.example.com/\xc3\xa9")
                                        << QByteArray("/%C3%A9");
}

void TestS3Signing::canonicalUri()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, canonical);
    QCOMPARE(SigV4::canonicalUri(QUrl(url, QUrl::TolerantMode)), canonical);
}

void TestS3Signing::requestWithoutCallerHeadersSignsFourHeaders_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::newRow("GET") << QByteArray("GET");
    QTest::newRow("HEAD") << QByteArray("HEAD");
}

void TestS3Signing::requestWithoutCallerHeadersSignsFourHeaders()
{
    QFETCH(QByteArray, verb);
    S3Signer signer([] { return QByteArray("AKID"); }, [] { return QByteArray("secret"); });
    signer.setClock([] { return kNoon; });
    const QNetworkRequest request = signer.createSignedRequest(
        verb, QUrl("https://b.s3.example.com/k?"), {}, "b.s3.example.com", {}, "cn-north-1");
    // The SHA-256 of an empty payload, which GET and HEAD requests without a body carry.
    QCOMPARE(request.rawHeader("x-amz-content-sha256"),
             QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QCOMPARE(request.rawHeader("X-Amz-Date"), QByteArray("20240305T142501Z"));
    QCOMPARE(request.rawHeader("Host"), QByteArray("b.s3.example.com"));
    const QByteArray authorization = request.rawHeader("Authorization");
    // Exactly four headers are signed, lower-cased and sorted. The credential scope is built from
    // the pinned date and the region passed in.
    QVERIFY(authorization.startsWith(
        "AWS4-HMAC-SHA256 Credential=AKID/20240305/cn-north-1/s3/aws4_request, "
        "SignedHeaders=host;user-agent;x-amz-content-sha256;x-amz-date, Signature="));

    // The signature must be the one computed over exactly those four headers.
    const SigV4::HeaderList four = {{"Host", "b.s3.example.com"},
                                    {"User-Agent", "Qt"},
                                    {"X-Amz-Date", "20240305T142501Z"},
                                    {"x-amz-content-sha256", SigV4::hexSha256({})}};
    const QByteArray key = SigV4::deriveSigningKey("secret", "20240305", "cn-north-1", "s3");
    // Recomputing from an explicit list, with User-Agent "Qt", matches only if the signer signed
    // precisely these names and values.
    QCOMPARE(authorization, SigV4::sign(verb, QUrl("https://b.s3.example.com/k?"), four,
                                        SigV4::hexSha256({}), kNoon, "cn-north-1", "s3", key,
                                        "AKID").authorization);
}

void TestS3Signing::headerValuesTrimmedOnlyInSignature()
{
    S3Signer signer([] { return QByteArray("AKID"); }, [] { return QByteArray("secret"); });
    signer.setClock([] { return kNoon; });
    const QNetworkRequest request = signer.createSignedRequest(
        "PUT", QUrl("https://b.s3.example.com/k"), {{"x-amz-meta-note", "  two  blanks  "}},
        "b.s3.example.com", "body", "cn-north-1");
    // The header goes out untouched, blanks and all.
    QCOMPARE(request.rawHeader("x-amz-meta-note"), QByteArray("  two  blanks  "));

    SigV4::HeaderList headers;
    // The header list is rebuilt from the request as sent, leaving out Authorization, so the
    // signature can be recomputed independently.
    for (const QByteArray &name : request.rawHeaderList()) {
        if (name != "Authorization")
            headers.append({name, request.rawHeader(name)});
    }
    const SigV4::Signature signature = SigV4::sign(
        "PUT", request.url(), headers, SigV4::hexSha256("body"), kNoon, "cn-north-1", "s3",
        SigV4::deriveSigningKey("secret", "20240305", "cn-north-1", "s3"), "AKID");
    // In the canonical request, leading and trailing blanks are trimmed while the inner double
    // blank is kept.
    QVERIFY(signature.canonicalRequest.contains("\nx-amz-meta-note:two  blanks\n"));
    QCOMPARE(request.rawHeader("Authorization"), signature.authorization);
    QVERIFY(signature.signedHeaders.contains("x-amz-meta-note"));
}

void TestS3Signing::keyDerivedOncePerRegionAndDate()
{
    CountingSigner s;
    const QByteArray first = s.get("cn-north-1").rawHeader("Authorization");
    // One hour later is still the same UTC date, so the cached key for cn-north-1 is reused and no
    // secret is fetched.
    s.now = kNoon.addSecs(3600);
    s.get("cn-north-1");
    QCOMPARE(s.secretCalls.load(), 1);
    s.get("ap-northeast-1");
    QCOMPARE(s.secretCalls.load(), 2);
    s.get("ap-northeast-1");
    s.get("cn-north-1");
    // Keys are cached per region and date: one derivation for each of the two regions, and none
    // for the repeats.
    QCOMPARE(s.secretCalls.load(), 2);
    QVERIFY(first.contains("/cn-north-1/s3/aws4_request"));
}

void TestS3Signing::newKeyAfterUtcMidnight()
{
    CountingSigner s;
    s.now = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59), Qt::UTC);
    s.get("cn-north-1");
    // Two seconds later, but on a new UTC date, so the key must be derived again for the new date
    // stamp.
    s.now = QDateTime(QDate(2024, 3, 6), QTime(0, 0, 1), Qt::UTC);
    const QNetworkRequest request = s.get("cn-north-1");
    QCOMPARE(s.secretCalls.load(), 2);
    QCOMPARE(request.rawHeader("X-Amz-Date"), QByteArray("20240306T000001Z"));
    const QByteArray authorization = request.rawHeader("Authorization");
    QVERIFY(authorization.contains("Credential=AKIDEXAMPLE/20240306/cn-north-1/s3/aws4_request"));

    SigV4::HeaderList headers;
    for (const QByteArray &name : request.rawHeaderList()) {
        if (name != "Authorization")
            headers.append({name, request.rawHeader(name)});
    }
    const QByteArray newKey = SigV4::deriveSigningKey("secret/example", "20240306", "cn-north-1", "s3");
    const QByteArray oldKey = SigV4::deriveSigningKey("secret/example", "20240305", "cn-north-1", "s3");
    const auto signWith = [&](const QByteArray &key) {
        return SigV4::sign("GET", request.url(), headers, SigV4::hexSha256({}), s.now,
                           "cn-north-1", "s3", key, "AKIDEXAMPLE").authorization;
    };
    // The signature matches a key derived for the new day and differs from one derived for the old
    // day.
    QCOMPARE(signatureOf(authorization), signatureOf(signWith(newKey)));
    QVERIFY(signatureOf(authorization) != signatureOf(signWith(oldKey)));

    // Later the same new day the fresh key is reused.
    s.now = s.now.addSecs(60);
    s.get("cn-north-1");
    QCOMPARE(s.secretCalls.load(), 2);
}

void TestS3Signing::concurrentSignersDeriveOnce()
{
    CountingSigner s;
    QList<QFuture<QByteArray>> calls;
    for (int i = 0; i < 8; ++i)
        calls.append(QtConcurrent::run([&s] { return s.get("cn-north-1").rawHeader("Authorization"); }));
    const QByteArray first = calls.first().result();
    for (auto &call : calls)
        QCOMPARE(call.result(), first);
    QCOMPARE(s.secretCalls.load(), 1);
}

void TestS3Signing::sameInputsSameAuthorization()
{
    CountingSigner s;
    // Signing is deterministic for a fixed clock: the same inputs give the same header, while a
    // different path changes it.
    QCOMPARE(s.get("cn-north-1", "/a?x=1").rawHeader("Authorization"),
             s.get("cn-north-1", "/a?x=1").rawHeader("Authorization"));
    QVERIFY(s.get("cn-north-1", "/a").rawHeader("Authorization")
            != s.get("cn-north-1", "/b").rawHeader("Authorization"));
}

void TestS3Signing::emptyRegionLeavesEmptyScopeField()
{
    CountingSigner s;
    // An empty region is not rejected; it leaves an empty field between the date and the service
    // in the credential scope.
    QVERIFY(s.get("").rawHeader("Authorization").contains("/20240305//s3/aws4_request"));
}

QTEST_GUILESS_MAIN(TestS3Signing)
#include "tst_s3signing.moc"
