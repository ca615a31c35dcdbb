#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QNetworkRequest>
#include <QReadWriteLock>
#include <QUrl>

#include <functional>

// Builds signed S3 requests for one set of credentials and keeps the derived signing keys,
// one per region, for the UTC date they were derived on. Safe to use from several threads.
class S3Signer
{
public:
    using Provider = std::function<QByteArray()>;
    using Clock = std::function<QDateTime()>;

    S3Signer(Provider accessKeyId, Provider secretAccessKey,
             const QByteArray &service = QByteArrayLiteral("s3"));

    // Replaces the source of the signing time (current UTC time by default). Set it before
    // the signer is shared between threads.
    void setClock(Clock clock);

    QNetworkRequest createSignedRequest(const QByteArray &verb, const QUrl &url,
                                        const QMap<QByteArray, QByteArray> &headers,
                                        const QByteArray &host, const QByteArray &payload,
                                        const QByteArray &region);

private:
    struct CachedKey
    {
        QDateTime derivedAt;
        QByteArray key;
    };

    QByteArray signingKeyFor(const QByteArray &region, const QDateTime &time);

    Provider m_accessKeyId;
    Provider m_secretAccessKey;
    QByteArray m_service;
    Clock m_clock;
    QReadWriteLock m_cacheLock;
    QMap<QByteArray, CachedKey> m_keys;
};
