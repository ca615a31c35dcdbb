/*
 * Runs the S3 object requests of a client: it checks the call's arguments, makes sure the bucket's
 * signing region is known, has the signer build an authenticated request and sends it through the
 * blocking network front end. A bucket's region is learned by a GET on its location URL and then
 * kept in a map under a read-write lock, so later calls for that bucket skip the lookup. The
 * signer gets its credentials through lambdas that read this object's members when it signs, not
 * from copies of its own.
 */
#include "S3ClientState.h"

#include "S3XmlMap.h"

#include <QDebug>

// Empty credentials or an invalid endpoint only log warnings here. The invalid endpoint is refused
// later by objectRequest, before anything is sent.
S3ClientState::S3ClientState(const QString &accessKeyId, const QString &secretAccessKey,
                             const S3Endpoint &endpoint)
    : m_accessKeyId(accessKeyId.toLatin1())
    , m_secretAccessKey(secretAccessKey.toLatin1())
    , m_endpoint(endpoint)
    , m_signer([this] { return m_accessKeyId; }, [this] { return m_secretAccessKey; })
{
    if (m_accessKeyId.isEmpty())
        qWarning() << "access key id not specified";
    if (m_secretAccessKey.isEmpty())
        qWarning() << "secret access key not set";
    if (!m_endpoint.isValid())
        qWarning() << "S3Client:" << m_endpoint.errorText();
}

S3ClientState::~S3ClientState()
{
    // Only a warning: the destructor neither waits for pending requests nor cancels them.
    if (m_network.pendingCount() > 0)
        qWarning() << "S3Client object deleted with pending requests in flight";
}

S3Reply S3ClientState::send(const QNetworkRequest &request, const QByteArray &verb,
                            const QByteArray &payload)
{
    // The caller's request is const, so the TLS settings go onto a copy.
    QNetworkRequest tlsRequest = request;
    m_endpoint.applyTls(tlsRequest);
    S3Reply reply;
    // evaluate stores the answer and turns it into an error kind, so the caller gets one reply for
    // both transport and S3 errors.
    reply.evaluate(m_network.sendCustomRequest(tlsRequest, verb, payload));
    return reply;
}

S3Reply S3ClientState::lookupRegion(const QByteArray &bucket)
{
    // The location request is signed for the endpoint's own host, not the bucket host, because the
    // bucket is in the path of the location URL.
    const auto ask = [&](const QByteArray &signingRegion) {
        const QNetworkRequest request = m_signer.createSignedRequest(
            "GET", m_endpoint.locationUrl(bucket), {}, m_endpoint.endpointHost(), {}, signingRegion);
        return send(request, "GET", {});
    };
    S3Reply reply = ask(m_endpoint.signingRegion());
    if (reply.errorKind() == S3ErrorKind::OtherS3Error) {
        // S3 names the region it wants when the bucket lives elsewhere; ask once more there.
        const QByteArray hint =
            S3XmlMap::parse(reply.value()).value(QStringLiteral("Region")).toLatin1();
        // The retry only happens when the hint names a different region, so at most two requests
        // go out and a repeated answer cannot cause a loop.
        if (!hint.isEmpty() && hint != m_endpoint.signingRegion())
            reply = ask(hint);
    }
    if (reply.isSuccess()) {
        // On success evaluate leaves the reply's bytes empty, so the region is read from the body
        // of the last answer. An empty or missing LocationConstraint stands for us-east-1.
        QByteArray region = S3XmlMap::parse(reply.networkAnswer().body)
                                .value(QStringLiteral("LocationConstraint"))
                                .toUtf8();
        if (region.isEmpty())
            region = QByteArrayLiteral("us-east-1");
        reply.setValue(region);
    }
    return reply;
}

S3Reply S3ClientState::resolveRegion(const QByteArray &bucket)
{
    {
        // A read lock is enough for the common case where the region is already known.
        QReadLocker lock(&m_regionLock);
        if (m_regions.contains(bucket)) {
            // This cached result carries no value; objectRequest reads the region from m_regions
            // itself.
            S3Reply known;
            known.setError(S3ErrorKind::NoError, QString());
            return known;
        }
    }
    // The lookup runs without the lock, so two threads can look up the same bucket at once. The
    // check under the write lock keeps whichever value was stored first.
    S3Reply lookup = lookupRegion(bucket);
    if (!lookup.isSuccess())
        return lookup;
    QWriteLocker lock(&m_regionLock);
    if (!m_regions.contains(bucket))
        m_regions.insert(bucket, lookup.value());
    return lookup;
}

S3Reply S3ClientState::objectRequest(const QByteArray &verb, const QByteArray &bucket,
                                     const QString &key, const QByteArray &payload,
                                     const QStringList &headers)
{
    S3Reply reply;
    // All argument checks come before any network traffic, so a bad call never starts a region
    // lookup.
    if (bucket.isEmpty()) {
        reply.setError(S3ErrorKind::EmptyBucketName, QStringLiteral("Bucket name is empty"));
        return reply;
    }
    if (key.isEmpty()) {
        reply.setError(S3ErrorKind::EmptyObjectName, QStringLiteral("Object name is empty"));
        return reply;
    }
    if (!m_endpoint.isValid()) {
        reply.setError(S3ErrorKind::InvalidRequest, m_endpoint.errorText());
        return reply;
    }
    QMap<QByteArray, QByteArray> headerMap;
    for (const QString &entry : headers) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        // colon <= 0 rejects both a missing colon (-1) and an empty name (0). CR or LF is refused
        // so that one entry cannot add extra header lines. For example, "x-amz-acl:private"
        // becomes name "x-amz-acl" and value "private", while ":x" is rejected.
        if (colon <= 0 || entry.contains(QLatin1Char('\r')) || entry.contains(QLatin1Char('\n'))) {
            reply.setError(S3ErrorKind::InvalidRequest,
                           QStringLiteral("Header entry \"%1\" is not of the form Name:Value").arg(entry));
            return reply;
        }
        // A later entry with the same name replaces an earlier one.
        headerMap.insert(entry.left(colon).toLatin1(), entry.mid(colon + 1).toLatin1());
    }

    const S3Reply region = resolveRegion(bucket);
    if (!region.isSuccess()) {
        // The caller gets the lookup's kind, text and network answer, so a failed lookup shows up
        // as the failure of this object request.
        reply.copyFailureFrom(region);
        return reply;
    }
    QByteArray signingRegion;
    {
        QReadLocker lock(&m_regionLock);
        // The region is read again under the lock because the cached path of resolveRegion returns
        // no value.
        signingRegion = m_regions.value(bucket);
    }
    // An empty region only logs a debug message; the request is still signed with it.
    if (signingRegion.isEmpty())
        qDebug() << "No region for" << bucket;

    // The object URL and the Host value both follow the endpoint's addressing mode, so the signed
    // Host header matches the host the request goes to.
    const QNetworkRequest request =
        m_signer.createSignedRequest(verb, m_endpoint.objectUrl(bucket, key), headerMap,
                                     m_endpoint.objectHost(bucket), payload, signingRegion);
    return send(request, verb, payload);
}
