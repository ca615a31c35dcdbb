/*
 * Checks how S3Reply classifies a NetworkAnswer, and checks S3XmlMap::parse, which reads S3 error
 * bodies; no network is involved. evaluation feeds hand-built answers, mostly from failedAnswer,
 * whose transport text the rows expect to be "transport says 404". It then compares the error
 * kind, the error text and the body the reply keeps. elementMap checks which element names parse
 * reports and what text each carries, including for malformed or namespaced documents.
 */
#include "FailedAnswer.h"
#include "S3Reply.h"
#include "S3XmlMap.h"

#include <QTest>

// Both types are QTest data columns here, so both need metatype registration.
Q_DECLARE_METATYPE(S3ErrorKind)
Q_DECLARE_METATYPE(NetworkAnswer)

class TestS3Reply : public QObject
{
    Q_OBJECT
private slots:
    void newReplyIsUninitialized();
    void evaluation_data();
    void evaluation();
    void elementMap_data();
    void elementMap();
};

void TestS3Reply::newReplyIsUninitialized()
{
    const S3Reply reply;
    QVERIFY(!reply.isSuccess());
    QCOMPARE(reply.errorKind(), S3ErrorKind::Uninitialized);
    // The expected text is compared exactly, spelling included.
    QCOMPARE(reply.errorText(), QStringLiteral("Internal error: un-initianlized S3Reply."));
    QVERIFY(!reply.sizeKnown());
}

void TestS3Reply::evaluation_data()
{
    QTest::addColumn<NetworkAnswer>("answer");
    QTest::addColumn<S3ErrorKind>("kind");
    QTest::addColumn<QString>("text");

    NetworkAnswer ok;
    ok.received = true;
    ok.body = "content";
    QTest::newRow("success") << ok << S3ErrorKind::NoError << QString();
    // A default NetworkAnswer was never received and counts as a network failure. Its text column
    // is empty, so the text is not checked.
    QTest::newRow("refused call") << NetworkAnswer() << S3ErrorKind::NetworkError << QString();
    // With no body there is nothing to parse, so the transport's own text is kept.
    QTest::newRow("no body") << failedAnswer({}) << S3ErrorKind::NetworkError << "transport says 404";
    QTest::newRow("no such key")
        << failedAnswer("<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code><Message>The specified "
                        "key does not exist.</Message><Key>a</Key></Error>")
        << S3ErrorKind::NoSuchKey << "The specified key does not exist.";
    // Newlines and indentation between elements must not hide Code and Message.
    QTest::newRow("no such bucket, laid out")
        << failedAnswer("<Error>\n  <Code>NoSuchBucket</Code>\n  <Message>No bucket</Message>\n"
                        "  <BucketName>x</BucketName>\n</Error>\n")
        << S3ErrorKind::NoSuchBucket << "No bucket";
    // Codes without a kind of their own become OtherS3Error, with text formed as "Code: Message".
    QTest::newRow("other code")
        << failedAnswer("<Error><Code>SignatureDoesNotMatch</Code><Message>Bad sig</Message></Error>")
        << S3ErrorKind::OtherS3Error << "SignatureDoesNotMatch: Bad sig";
    // Bodies that are not S3 error XML fall back to NetworkError and keep the transport text.
    QTest::newRow("html error page keeps the transport text")
        << failedAnswer("<html><body>Bad gateway</body></html>") << S3ErrorKind::NetworkError
        << "transport says 404";
    QTest::newRow("plain text body keeps the transport text")
        << failedAnswer("oops") << S3ErrorKind::NetworkError << "transport says 404";
}

void TestS3Reply::evaluation()
{
    QFETCH(NetworkAnswer, answer);
    QFETCH(S3ErrorKind, kind);
    QFETCH(QString, text);
    S3Reply reply;
    reply.evaluate(answer);
    QCOMPARE(reply.errorKind(), kind);
    QCOMPARE(reply.isSuccess(), kind == S3ErrorKind::NoError);
    // Skipped only for NetworkError rows with empty expected text, where the text is left open.
    if (kind != S3ErrorKind::NetworkError || !text.isEmpty())
        QCOMPARE(reply.errorText(), text);
    // The raw body is always kept. On failure value() also returns it, e.g. the XML error
    // document.
    QCOMPARE(reply.networkAnswer().body, answer.body);
    if (!reply.isSuccess())
        QCOMPARE(reply.value(), answer.body);
}

void TestS3Reply::elementMap_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("present");
    // A namespace attribute on the root does not change the key the element is stored under.
    const QByteArray location = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LocationConstraint "
                                "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">ap-northeast-1"
                                "</LocationConstraint>";
    QTest::newRow("location") << location << "LocationConstraint" << "ap-northeast-1" << true;
    // A self-closing element is still present, with empty text. contains() separates this case
    // from a missing element, since value() is empty for both.
    QTest::newRow("empty location") << QByteArray("<LocationConstraint/>") << "LocationConstraint"
                                    << "" << true;
    // A container element is present, but whitespace between its children does not count as its
    // text.
    QTest::newRow("container element present") << QByteArray("<Error>\n <Code>X</Code>\n</Error>")
                                               << "Error" << "" << true;
    QTest::newRow("layout white space is not text")
        << QByteArray("<Error>\n <Code>X</Code>\n <Message>m</Message>\n</Error>") << "Code" << "X" << true;
    // Entity references are decoded and the pieces of text are joined into "a & b".
    QTest::newRow("entities joined") << QByteArray("<M>a &amp; b</M>") << "M" << "a & b" << true;
    // Parsing stops at the truncated end but keeps the elements completed before it.
    QTest::newRow("broken document keeps what was read")
        << QByteArray("<Error><Code>NoSuchKey</Code><Message>half") << "Code" << "NoSuchKey" << true;
    // A missing element is absent, and QMap::value returns an empty string.
    QTest::newRow("missing element") << QByteArray("<A>1</A>") << "B" << "" << false;
}

void TestS3Reply::elementMap()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(bool, present);
    const QMap<QString, QString> map = S3XmlMap::parse(document);
    QCOMPARE(map.contains(element), present);
    QCOMPARE(map.value(element), text);
}

QTEST_GUILESS_MAIN(TestS3Reply)
#include "tst_s3reply.moc"
