// Damaged S3 replies: seeded mutations of error documents are read into a map without harm, and
// a failed call never turns into a success whatever its body says.
#include "ByteMutator.h"
#include "FailedAnswer.h"
#include "S3Reply.h"
#include "S3XmlMap.h"

#include <QtTest>

class TestS3XmlFuzz : public QObject
{
    Q_OBJECT
private slots:
    void errorDocuments_data();
    void errorDocuments();
    void entityExpansion();
};

void TestS3XmlFuzz::errorDocuments_data()
{
    // Each row is a valid document to mutate: a full error with an XML declaration, an indented
    // error, a namespaced location reply, and an error using entity references, a character
    // reference and CDATA.
    QTest::addColumn<QByteArray>("valid");
    QTest::newRow("no such key") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>NoSuchKey</Code>"
                                               "<Message>The specified key does not exist.</Message><Key>K3/a.bin</Key>"
                                               "<RequestId>4442587FB7D0A2F9</RequestId></Error>");
    QTest::newRow("no such bucket, laid out") << QByteArray("<Error>\n  <Code>NoSuchBucket</Code>\n  <Message>No bucket"
                                                            "</Message>\n  <BucketName>fw</BucketName>\n</Error>\n");
    QTest::newRow("region lookup") << QByteArray("<?xml version=\"1.0\"?><LocationConstraint xmlns=\"http://s3.amazonaws."
                                                 "com/doc/2006-03-01/\">eu-west-1</LocationConstraint>");
    QTest::newRow("escaped text") << QByteArray("<Error><Code>A&amp;B</Code><Message>&lt;x&gt; &#x41;<![CDATA[<raw>]]>"
                                                "</Message></Error>");
}

void TestS3XmlFuzz::errorDocuments()
{
    QFETCH(QByteArray, valid);
    // A fixed seed makes every run produce the same cases, so a failure can be repeated; c.what
    // describes the case in each failure message.
    ByteMutator mutator(0x53);
    for (const ByteMutator::Case &c : mutator.all(valid, 3000)) {
        const QMap<QString, QString> map = S3XmlMap::parse(c.bytes);
        for (auto it = map.begin(); it != map.end(); ++it) {
            // Every name read is one written in the document; text is never longer than the document.
            QVERIFY2(!it.key().isEmpty() && c.bytes.contains(it.key().toUtf8()), qPrintable(c.what));
            QVERIFY2(it.value().size() <= c.bytes.size(), qPrintable(c.what));
        }
        S3Reply reply;
        // failedAnswer wraps the bytes as the body of a failed call; the NetworkError branch below
        // shows its transport text is "transport says 404".
        reply.evaluate(failedAnswer(c.bytes));
        QVERIFY2(!reply.isSuccess(), qPrintable(c.what));
        // The raw body stays the reply's value even though the call failed.
        QVERIFY2(reply.value() == c.bytes, qPrintable(c.what));
        switch (reply.errorKind()) {
        case S3ErrorKind::NoSuchKey:
            // A kind taken from the document must agree with what the map read: a matching Code
            // and an Error element.
            QVERIFY2(map.value("Code") == "NoSuchKey" && map.contains("Error"), qPrintable(c.what));
            break;
        case S3ErrorKind::NoSuchBucket:
            QVERIFY2(map.value("Code") == "NoSuchBucket" && map.contains("Error"), qPrintable(c.what));
            break;
        case S3ErrorKind::OtherS3Error:
            QVERIFY2(map.contains("Error"), qPrintable(c.what));
            break;
        case S3ErrorKind::NetworkError:
            // With no Error element left, the reply falls back to the transport error and its
            // text.
            QVERIFY2(!map.contains("Error") && reply.errorText() == "transport says 404", qPrintable(c.what));
            break;
        default:
            QFAIL(qPrintable("unexpected kind after " + c.what));
        }
    }
}

// Entities that expand into each other must not blow a small reply up into a huge text.
void TestS3XmlFuzz::entityExpansion()
{
    // Entity a is 40 characters and b to k each hold ten references to the one before, so k would
    // expand to 40 × 10^10 characters, far above the 1 MiB bound checked below.
    QByteArray document("<?xml version=\"1.0\"?><!DOCTYPE Error [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">");
    QByteArray previous("a");
    for (char name = 'b'; name <= 'k'; ++name) {
        const QByteArray ref = "&" + previous + ";";
        document += "<!ENTITY " + QByteArray(1, name) + " \"" + ref.repeated(10) + "\">";
        previous = QByteArray(1, name);
    }
    document += "]><Error><Code>&" + previous + ";</Code><Message>m</Message></Error>";
    const QMap<QString, QString> map = S3XmlMap::parse(document);
    QVERIFY(map.value("Code").size() < 1024 * 1024);
    S3Reply reply;
    reply.evaluate(failedAnswer(document));
    QVERIFY(!reply.isSuccess());
    QVERIFY(reply.errorText().size() < 1024 * 1024);
}

QTEST_MAIN(TestS3XmlFuzz)
#include "tst_s3xmlfuzz.moc"
