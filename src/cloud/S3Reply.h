#pragma once

#include "NetworkAnswer.h"

#include <QByteArray>
#include <QString>

#include <memory>

enum class S3ErrorKind {
    NoError = 0,
    NetworkError = 1,
    InvalidRequest = 2,  // the call could not be made into a valid request
    EmptyBucketName = 3,
    NoSuchBucket = 4,
    EmptyObjectName = 5,
    NoSuchKey = 6,
    OtherS3Error = 7,
    Uninitialized = 9,
};

// The outcome of one S3 client call. Copies share one record.
class S3Reply
{
public:
    S3Reply();

    bool isSuccess() const { return d->kind == S3ErrorKind::NoError; }
    QByteArray value() const { return d->bytes; }
    S3ErrorKind errorKind() const { return d->kind; }
    QString errorText() const { return d->text; }
    bool sizeKnown() const { return d->sizeKnown; }
    qint64 size() const { return d->size; }
    // The answer of the last request made for this call (empty when none was sent).
    const NetworkAnswer &networkAnswer() const { return d->answer; }

    void setError(S3ErrorKind kind, const QString &text);
    void setValue(const QByteArray &bytes) { d->bytes = bytes; }
    void setSize(qint64 size);
    // Takes over the kind, text and answer of another reply (a failed region lookup).
    void copyFailureFrom(const S3Reply &other);

    // Turns a network answer into an error kind, reading S3 error documents.
    void evaluate(const NetworkAnswer &answer);

private:
    struct Record
    {
        QByteArray bytes;
        bool sizeKnown = false;
        qint64 size = 0;
        NetworkAnswer answer;
        S3ErrorKind kind = S3ErrorKind::Uninitialized;
        QString text = QStringLiteral("Internal error: un-initianlized S3Reply.");
    };
    std::shared_ptr<Record> d;
};
