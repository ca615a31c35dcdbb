/*
 * Fills in the shared result record. Every copy of an S3Reply points at the same record, so a
 * setter called through one copy shows through all of them. evaluate turns a network answer into a
 * result: an answer that was received without a transport error counts as success, and anything
 * else starts as a network error that is narrowed down when the body is an S3 XML error document.
 */
#include "S3Reply.h"

#include "S3XmlMap.h"

S3Reply::S3Reply()
    : d(std::make_shared<Record>())
{
}

void S3Reply::setError(S3ErrorKind kind, const QString &text)
{
    d->kind = kind;
    d->text = text;
}

void S3Reply::setSize(qint64 size)
{
    d->size = size;
    // The flag tells a known size of zero apart from an unknown size.
    d->sizeKnown = true;
}

void S3Reply::copyFailureFrom(const S3Reply &other)
{
    // Only the answer, kind and text are taken over; the value bytes and size stay as they are.
    d->answer = other.d->answer;
    d->kind = other.d->kind;
    d->text = other.d->text;
}

void S3Reply::evaluate(const NetworkAnswer &answer)
{
    d->answer = answer;
    // On success the body stays only in the network answer, and value() stays empty.
    if (answer.received && answer.error == QNetworkReply::NoError) {
        setError(S3ErrorKind::NoError, QString());
        return;
    }
    setError(S3ErrorKind::NetworkError, answer.errorString);
    d->bytes = answer.body;
    if (d->bytes.isEmpty())
        return;

    const QMap<QString, QString> map = S3XmlMap::parse(d->bytes);
    if (!map.contains(QStringLiteral("Error")))
        return;  // not an S3 error document: the transport's description stays
    const QString code = map.value(QStringLiteral("Code"));
    const QString message = map.value(QStringLiteral("Message"));
    // NoSuchBucket and NoSuchKey keep only the message. Any other code goes in front of it, as in
    // "AccessDenied: Access Denied".
    if (code == QLatin1String("NoSuchBucket"))
        setError(S3ErrorKind::NoSuchBucket, message);
    else if (code == QLatin1String("NoSuchKey"))
        setError(S3ErrorKind::NoSuchKey, message);
    else
        setError(S3ErrorKind::OtherS3Error, code + QStringLiteral(": ") + message);
}
