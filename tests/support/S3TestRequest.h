#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

class S3TestServer;

// A hand-made request for the local S3 test server, signed by a minimal Signature Version 4
// implementation written apart from the product's signer. Lets tests check the server itself and
// send what the product never would: wrong keys, headers changed after signing, raw targets.
class S3TestRequest
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Answer
    {
        int status = 0;  // 0 when no HTTP answer came
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QByteArray requestId;
        QByteArray contentLength;

        // Text of the first element with that name in the body (an S3 document), empty if none.
        QString element(const QString &name) const;
        QString errorCode() const { return element(QStringLiteral("Code")); }
    };

    // A correctly signed request with the server's credentials and region.
    S3TestRequest(const S3TestServer &server, const QByteArray &verb, const QByteArray &path);

    // Signing inputs; change them before signing.
    QByteArray verb;
    QByteArray path;    // percent-encoded, as sent
    QByteArray query;   // as sent; these tests use parameters without values or already sorted ones
    QByteArray payload;
    QByteArray host;    // Host header; defaults to 127.0.0.1:<port>
    QByteArray accessKeyId;
    QByteArray secret;
    QByteArray region;
    QDateTime time = QDateTime::currentDateTimeUtc();
    Headers extraHeaders;  // signed besides host, user-agent, x-amz-content-sha256, x-amz-date

    // Every header to send, Authorization last.
    Headers signedHeaders() const;
    QByteArray target() const;  // path, and "?" with the query when there is one

    // Signs and sends through the network access manager (which may normalise the target).
    Answer send() const { return send(signedHeaders(), payload); }
    Answer send(const Headers &headers, const QByteArray &body, int transferTimeoutMs = 60000) const;
    // Signs and sends the target byte for byte over a plain socket.
    Answer sendRaw() const { return sendRaw(signedHeaders(), payload); }
    Answer sendRaw(const Headers &headers, const QByteArray &body) const;

private:
    quint16 m_port = 0;
};
