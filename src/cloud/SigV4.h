#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QUrl>

// The pure texts of AWS Signature Version 4 for S3: canonical request, string to sign,
// signing key and Authorization header. No state; S3Signer adds the key cache and the clock.
class SigV4
{
public:
    using Header = QPair<QByteArray, QByteArray>;
    using HeaderList = QList<Header>;

    struct Signature
    {
        QByteArray canonicalRequest;
        QByteArray stringToSign;
        QByteArray signedHeaders;
        QByteArray authorization;
    };

    static QByteArray amzDate(const QDateTime &time);
    static QByteArray dateStamp(const QDateTime &time);
    static QByteArray hexSha256(const QByteArray &data);
    static QByteArray hmac(const QByteArray &key, const QByteArray &message);

    static QByteArray canonicalUri(const QUrl &url);
    static QByteArray canonicalQuery(const QByteArray &rawQuery);
    // Lower-case names, trimmed values, ordered by name; a later duplicate name wins.
    static QMap<QByteArray, QByteArray> canonicalHeaders(const HeaderList &headers);
    static QByteArray deriveSigningKey(const QByteArray &secret, const QByteArray &dateStamp,
                                       const QByteArray &region, const QByteArray &service);

    // Signs a request whose headers (including Host, X-Amz-Date and x-amz-content-sha256)
    // are already complete.
    static Signature sign(const QByteArray &verb, const QUrl &url, const HeaderList &headers,
                          const QByteArray &payloadHash, const QDateTime &time,
                          const QByteArray &region, const QByteArray &service,
                          const QByteArray &signingKey, const QByteArray &accessKeyId);
};
