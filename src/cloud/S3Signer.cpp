/*
 * Creates signed requests: it takes the time, sets the fixed headers, passes every header of the
 * request to SigV4::sign and puts the resulting Authorization header on the request. Signing keys
 * are cached per region and derived again when the request's UTC date differs from the UTC date of
 * the cached key. The credentials come from providers that are called each time they are needed.
 */
#include "S3Signer.h"

#include "SigV4.h"

#include <utility>

S3Signer::S3Signer(Provider accessKeyId, Provider secretAccessKey, const QByteArray &service)
    : m_accessKeyId(std::move(accessKeyId))
    , m_secretAccessKey(std::move(secretAccessKey))
    , m_service(service)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void S3Signer::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QByteArray S3Signer::signingKeyFor(const QByteArray &region, const QDateTime &time)
{
    {
        // The check and the insert happen under one write lock, so a thread that waited for the
        // lock sees the key another thread has just derived.
        QWriteLocker lock(&m_cacheLock);
        const auto it = m_keys.constFind(region);
        // For example, a key derived at 23:59 UTC is derived again for a request at 00:01 UTC the
        // next day, because the date stamp is part of the key.
        if (it == m_keys.cend() || it->derivedAt.toUTC().date() != time.toUTC().date()) {
            const QByteArray key = SigV4::deriveSigningKey(m_secretAccessKey(),
                                                           SigV4::dateStamp(time), region,
                                                           m_service);
            m_keys.insert(region, CachedKey{time, key});
        }
    }
    QReadLocker lock(&m_cacheLock);
    return m_keys.value(region).key;
}

QNetworkRequest S3Signer::createSignedRequest(const QByteArray &verb, const QUrl &url,
                                              const QMap<QByteArray, QByteArray> &headers,
                                              const QByteArray &host, const QByteArray &payload,
                                              const QByteArray &region)
{
    // The time is read once, so the key's date and X-Amz-Date always agree.
    const QDateTime time = m_clock().toUTC();
    const QByteArray signingKey = signingKeyFor(region, time);

    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    // These headers are set after the caller's headers and replace any caller header with the same
    // name.
    request.setRawHeader("User-Agent", "Qt");
    request.setRawHeader("Host", host);
    request.setRawHeader("X-Amz-Date", SigV4::amzDate(time));
    const QByteArray payloadHash = SigV4::hexSha256(payload);
    request.setRawHeader("x-amz-content-sha256", payloadHash);

    SigV4::HeaderList collected;
    // Every header on the request is signed, including the caller's own headers.
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray &name : names)
        collected.append({name, request.rawHeader(name)});

    const SigV4::Signature signature = SigV4::sign(verb, url, collected, payloadHash, time, region,
                                                   m_service, signingKey, m_accessKeyId());
    request.setRawHeader("Authorization", signature.authorization);
    return request;
}
