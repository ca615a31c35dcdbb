/*
 * Checks that S3Client verifies HTTPS peers against the system certificates plus an optional
 * caFile named in a store configuration. Each row starts a local HTTPS ScriptedHttpServer with the
 * test certificate and key, writes a one-region store.json naming its URL and the row's caFile,
 * loads it through StoreConfigLoader and fetches one object. Only the row giving the authority of
 * the server's certificate may succeed, with a location query followed by the object. The other
 * rows must fail in the TLS handshake before any request reaches the server.
 */
#include "S3Client.h"
#include "ScriptedHttpServer.h"
#include "StoreConfigLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString dataFile(const QString &name)
{
    return QStringLiteral(QUORVEX_SOURCE_DIR "/tests/cloud/data/") + name;
}

QByteArray readData(const QString &name)
{
    QFile file(dataFile(name));
    // An unreadable file yields an empty array, which initTestCase then sees as a null certificate
    // or key.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Enough of S3 for one download: the bucket's location, then the object.
ScriptedHttpServer::Answer tinyS3(const QByteArray &head, const QByteArray &)
{
    // Every answer carries an x-amz-request-id header, as S3 answers do.
    const QByteArray id = "x-amz-request-id: 1\r\n";
    // A request whose head holds a location query gets the bucket's region; any other request gets
    // the body "secure".
    if (head.contains("?location"))
        return {ScriptedHttpServer::response(
            200, "<LocationConstraint>cn-north-1</LocationConstraint>", id)};
    return {ScriptedHttpServer::response(200, "secure", id)};
}

} // namespace

// HTTPS endpoints are always verified; an override file may add the certificates to trust.
class TestS3Tls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void peerVerification_data();
    void peerVerification();

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    QTemporaryDir m_dir;
};

void TestS3Tls::initTestCase()
{
    // Without a TLS backend nothing here can run, so the whole test case is skipped rather than
    // failed.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS support in this Qt build");
    m_certificate = QSslCertificate(readData(QStringLiteral("tls-server.pem")), QSsl::Pem);
    m_key = QSslKey(readData(QStringLiteral("tls-server.key")), QSsl::Rsa, QSsl::Pem);
    QVERIFY(!m_certificate.isNull());
    QVERIFY(!m_key.isNull());
}

void TestS3Tls::peerVerification_data()
{
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("system certificates only") << QString() << false;
    QTest::newRow("unrelated authority") << dataFile(QStringLiteral("tls-other-ca.pem")) << false;
    QTest::newRow("the server's authority") << dataFile(QStringLiteral("tls-test-ca.pem")) << true;
}

void TestS3Tls::peerVerification()
{
    QFETCH(QString, caFile);
    QFETCH(bool, trusted);
    ScriptedHttpServer server(tinyS3, m_certificate, m_key);

    // The region object is left open here so that caFile can be appended; its closing brace is
    // added when the file is written below.
    QString region = QStringLiteral("{\"endpoint\": \"%1\", \"region\": \"cn-north-1\", "
                                    "\"addressing\": \"path\", \"bucket\": \"quorvex\", "
                                    "\"dir\": \"firmware\", \"accessKeyId\": \"AKID\", "
                                    "\"secretAccessKey\": \"SECRET\"")
                         .arg(server.url());
    if (!caFile.isEmpty())
        region += QStringLiteral(", \"caFile\": \"%1\"").arg(caFile);
    const QString path = m_dir.filePath(QStringLiteral("store.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("{\"regions\": [" + region + "}]}").toUtf8());
    file.close();

    QList<StoreRegion> regions;
    QString error;
    QVERIFY2(StoreConfigLoader::loadFile(path, &regions, &error), qPrintable(error));
    const StoreRegion &store = regions.first();
    S3Client client(store.accessKeyId, store.secretAccessKey, store.endpoint);
    client.setTransferTimeout(5000);
    const S3Reply reply = client.get("quorvex", QStringLiteral("firmware/index.json"));

    QCOMPARE(reply.isSuccess(), trusted);
    if (trusted) {
        QCOMPARE(reply.value(), QByteArray("secure"));
        // Exactly two requests were answered: the location query, then the object.
        QCOMPARE(server.requestCount(), 2);
    } else {
        QCOMPARE(reply.errorKind(), S3ErrorKind::NetworkError);
        QCOMPARE(reply.networkAnswer().error, QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(server.requestCount(), 0);  // nothing was sent over an unverified channel
    }
}

QTEST_GUILESS_MAIN(TestS3Tls)
#include "tst_s3tls.moc"
