/*
 * Builds Signature Version 4 requests for the local S3 test server and sends them. signedHeaders()
 * turns the public signing fields into the header list. send() carries that list through
 * QNetworkAccessManager, blocking in a local event loop, while sendRaw() writes the request itself
 * over a blocking socket. Both fold the reply into an Answer.
 */
#include "S3TestRequest.h"

#include "S3TestServer.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QMap>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>
#include <QXmlStreamReader>

namespace {
// Bounds a broken server only; never reached by a working one.
constexpr int WaitLimitMs = 60000;

// Key first, as in the signing chain; QMessageAuthenticationCode::hash takes the message first.
QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}
}

// Scans the body anew on each call; malformed XML ends the scan and gives an empty string.
QString S3TestRequest::Answer::element(const QString &name) const
{
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == name)
            return xml.readElementText();
    }
    return {};
}

S3TestRequest::S3TestRequest(const S3TestServer &server, const QByteArray &verb, const QByteArray &path)
    : verb(verb)
    , path(path)
    , host("127.0.0.1:" + QByteArray::number(server.port()))
    , accessKeyId(server.accessKeyId().toLatin1())
    , secret(server.secretAccessKey().toLatin1())
    , region(server.region().toLatin1())
    , m_port(server.port())
{
}

QByteArray S3TestRequest::target() const
{
    return query.isEmpty() ? path : path + '?' + query;
}

S3TestRequest::Headers S3TestRequest::signedHeaders() const
{
    const QByteArray amzDate = time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    const QByteArray dateStamp = amzDate.left(8);
    // QMap keeps names sorted and unique, which is the canonical order; an extra header with a
    // default's lower-cased name, such as Host, replaces it.
    QMap<QByteArray, QByteArray> headers{{"host", host},
                                         {"user-agent", "Qt"},
                                         {"x-amz-content-sha256", sha256Hex(payload)},
                                         {"x-amz-date", amzDate}};
    for (const auto &extra : extraHeaders)
        headers.insert(extra.first.toLower(), extra.second.trimmed());
    QByteArray canonicalHeaders;
    QList<QByteArray> names;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        canonicalHeaders += it.key() + ':' + it.value() + '\n';
        names << it.key();
    }
    const QByteArray signedNames = names.join(';');
    // A bare parameter gets "=" only in the canonical form: query "uploads" is signed as
    // "uploads=" but sent as "?uploads".
    const QByteArray canonicalQuery = query.isEmpty() || query.contains('=') ? query : query + '=';
    // canonicalHeaders ends in a newline, so the added one leaves the blank line the format needs
    // before the signed names.
    const QByteArray canonicalRequest = verb + '\n' + path + '\n' + canonicalQuery + '\n' + canonicalHeaders
        + '\n' + signedNames + '\n' + sha256Hex(payload);
    const QByteArray scope = dateStamp + '/' + region + "/s3/aws4_request";
    const QByteArray stringToSign = "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n'
        + sha256Hex(canonicalRequest);
    // Signing key: HMAC chained over date stamp, region, service and terminator, starting from
    // "AWS4" plus the secret.
    const QByteArray key = hmac(hmac(hmac(hmac("AWS4" + secret, dateStamp), region), "s3"), "aws4_request");

    // Returned in sorted name order with the trimmed values that were signed; the authorization
    // header itself is not signed.
    Headers result;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        result.append({it.key(), it.value()});
    result.append({"authorization", "AWS4-HMAC-SHA256 Credential=" + accessKeyId + '/' + scope
                                        + ", SignedHeaders=" + signedNames
                                        + ", Signature=" + hmac(key, stringToSign).toHex()});
    return result;
}

S3TestRequest::Answer S3TestRequest::send(const Headers &headers, const QByteArray &body,
                                          int transferTimeoutMs) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(m_port) + target()));
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    request.setTransferTimeout(transferTimeoutMs);
    // A custom "HEAD" would make the manager wait for a body that never comes.
    QNetworkReply *reply = verb == "HEAD" ? manager.head(request) : manager.sendCustomRequest(request, verb, body);
    // exec() is skipped when the reply has already finished, since finished would not fire again
    // and the loop would wait in vain.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    if (reply->isOpen())
        answer.body = reply->readAll();
    answer.requestId = reply->rawHeader("x-amz-request-id");
    answer.contentLength = reply->rawHeader("Content-Length");
    delete reply;
    return answer;
}

S3TestRequest::Answer S3TestRequest::sendRaw(const Headers &headers, const QByteArray &body) const
{
    Answer answer;
    QTcpSocket socket;
    // Any failure to connect within the limit is reported as ConnectionRefusedError with status 0.
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(WaitLimitMs)) {
        answer.error = QNetworkReply::ConnectionRefusedError;
        return answer;
    }
    QByteArray request = verb + ' ' + target() + " HTTP/1.1\r\n";
    for (const auto &header : headers)
        request += header.first + ": " + header.second + "\r\n";
    // Connection: close makes the server end the connection after answering, which is what ends
    // the read loop below.
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket.write(request);
    QByteArray response;
    // Reads until the socket leaves ConnectedState or nothing arrives for WaitLimitMs; the readAll
    // after the loop takes what was buffered at that moment.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(WaitLimitMs))
        response += socket.readAll();
    response += socket.readAll();
    const int headerEnd = response.indexOf("\r\n\r\n");
    if (!response.startsWith("HTTP/1.1 ") || headerEnd < 0) {
        answer.error = QNetworkReply::ProtocolFailure;
        return answer;
    }
    // Three characters after "HTTP/1.1 ": "HTTP/1.1 403 Forbidden" gives 403.
    answer.status = response.mid(9, 3).toInt();
    answer.body = response.mid(headerEnd + 4);
    // Split on LF only; trimmed() removes the CR left on each line.
    const QList<QByteArray> lines = response.left(headerEnd).split('\n');
    for (const QByteArray &line : lines) {
        // A line without a colon, such as the status line, gives -1, so left() takes the whole
        // line and matches neither name.
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "x-amz-request-id")
            answer.requestId = line.mid(colon + 1).trimmed();
        else if (name == "content-length")
            answer.contentLength = line.mid(colon + 1).trimmed();
    }
    return answer;
}
