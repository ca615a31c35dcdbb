/*
 * Carries out the steps of Signature Version 4. The canonical URI, query and headers are built
 * from the URL and header list, joined into the canonical request, hashed into the string to sign,
 * and signed with a key derived by a chain of HMAC-SHA256 steps over date, region, service and
 * "aws4_request". Every function is static and keeps no state, so the same inputs always give the
 * same texts.
 */
#include "SigV4.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendEscaped(QByteArray &out, char c)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out.append('%');
    // Escapes use upper-case hex; for example, a space (0x20) becomes "%20".
    out.append(digits[byte >> 4]);
    out.append(digits[byte & 0x0F]);
}

} // namespace

QByteArray SigV4::amzDate(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'hhmmss'Z'")).toLatin1();
}

QByteArray SigV4::dateStamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QByteArray SigV4::hexSha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray SigV4::hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// The path exactly as it goes on the wire, brought into the form S3 rebuilds on its side:
// every byte outside the unreserved set and "/" escaped once, existing escapes kept.
QByteArray SigV4::canonicalUri(const QUrl &url)
{
    // FullyEncoded gives the path as QUrl will send it, so the signed path matches the path that
    // goes on the wire.
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        return QByteArrayLiteral("/");
    QByteArray out;
    out.reserve(path.size() * 3 / 2);
    for (int i = 0; i < path.size(); ++i) {
        const char c = path.at(i);
        if (isUnreserved(c) || c == '/') {
            out.append(c);
        } else if (c == '%' && i + 2 < path.size() && isHexDigit(path.at(i + 1))
                   && isHexDigit(path.at(i + 2))) {
            out.append('%');
            out.append(path.mid(i + 1, 2).toUpper());
            i += 2;
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

QByteArray SigV4::canonicalQuery(const QByteArray &rawQuery)
{
    // The parts are sorted in their raw form, before they are escaped. An empty query splits into
    // one empty part, which ends up as "" once the trailing '&' is chopped.
    QList<QByteArray> parts = rawQuery.split('&');
    std::sort(parts.begin(), parts.end());
    QByteArray out;
    for (const QByteArray &part : parts) {
        QByteArray encoded;
        for (const char c : part) {
            // '=' and '%' pass through, so values that are already escaped are not escaped twice.
            if (isUnreserved(c) || c == '=' || c == '%')
                encoded.append(c);
            else
                appendEscaped(encoded, c);
        }
        // A parameter without a value gets an '='. For example, "location" becomes "location=".
        if (!encoded.isEmpty() && !encoded.contains('='))
            encoded.append('=');
        out.append(encoded);
        out.append('&');
    }
    out.chop(1);
    return out;
}

QMap<QByteArray, QByteArray> SigV4::canonicalHeaders(const HeaderList &headers)
{
    QMap<QByteArray, QByteArray> map;
    for (const Header &header : headers)
        map.insert(header.first.toLower(), header.second.trimmed());
    return map;
}

QByteArray SigV4::deriveSigningKey(const QByteArray &secret, const QByteArray &dateStamp,
                                   const QByteArray &region, const QByteArray &service)
{
    // The secret goes in with the prefix "AWS4", and each HMAC result becomes the key for the next
    // step.
    const QByteArray kDate = hmac("AWS4" + secret, dateStamp);
    const QByteArray kRegion = hmac(kDate, region);
    const QByteArray kService = hmac(kRegion, service);
    return hmac(kService, QByteArrayLiteral("aws4_request"));
}

SigV4::Signature SigV4::sign(const QByteArray &verb, const QUrl &url, const HeaderList &headers,
                             const QByteArray &payloadHash, const QDateTime &time,
                             const QByteArray &region, const QByteArray &service,
                             const QByteArray &signingKey, const QByteArray &accessKeyId)
{
    const QMap<QByteArray, QByteArray> canonical = canonicalHeaders(headers);
    Signature result;
    // QMap keys come out sorted, so the signed-header list is the lower-case names in order,
    // joined by ';'.
    result.signedHeaders = canonical.keys().join(';');

    // The canonical request is the verb, URI, query, one line per header, a blank line, the signed
    // headers and the payload hash, each separated by a newline.
    QByteArray request = verb + '\n' + canonicalUri(url) + '\n'
        + canonicalQuery(url.query().toLatin1()) + '\n';
    for (auto it = canonical.cbegin(); it != canonical.cend(); ++it)
        request += it.key() + ':' + it.value() + '\n';
    // The leading newline ends the header block with the blank line that the layout needs.
    request += '\n' + result.signedHeaders + '\n' + payloadHash;
    result.canonicalRequest = request;

    // The scope is the date stamp, region and service, followed by "aws4_request". It must match
    // the scope the key was derived for.
    const QByteArray scope = dateStamp(time) + '/' + region + '/' + service + "/aws4_request";
    result.stringToSign = "AWS4-HMAC-SHA256\n" + amzDate(time) + '\n' + scope + '\n'
        + hexSha256(request);
    // The Signature field is the hex form of the HMAC over the string to sign.
    const QByteArray signature = hmac(signingKey, result.stringToSign).toHex();
    result.authorization = "AWS4-HMAC-SHA256 Credential=" + accessKeyId + '/' + scope
        + ", SignedHeaders=" + result.signedHeaders + ", Signature=" + signature;
    return result;
}
