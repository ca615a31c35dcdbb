/*
 * Gives the blocking S3 calls a copyable handle: every copy holds the same S3ClientState, which
 * builds and sends the object requests over its own network access, and each call keeps that state
 * alive while it runs.
 */
#include "S3Client.h"

#include "S3ClientState.h"

S3Client::S3Client(const QString &accessKeyId, const QString &secretAccessKey,
                   const QString &endpointHost)
    : S3Client(accessKeyId, secretAccessKey, S3Endpoint::fromHost(endpointHost))
{
}

S3Client::S3Client(const QString &accessKeyId, const QString &secretAccessKey,
                   const S3Endpoint &endpoint)
    : d(std::make_shared<S3ClientState>(accessKeyId, secretAccessKey, endpoint))
{
}

S3Reply S3Client::get(const QByteArray &bucket, const QString &key) const
{
    const std::shared_ptr<S3ClientState> state = d;  // alive until this call returns
    S3Reply reply = state->objectRequest("GET", bucket, key, {}, {});
    // Only a successful GET carries the body as its value.
    if (reply.isSuccess())
        reply.setValue(reply.networkAnswer().body);
    return reply;
}

S3Reply S3Client::put(const QByteArray &bucket, const QString &key, const QByteArray &content,
                      const QStringList &headers) const
{
    const std::shared_ptr<S3ClientState> state = d;
    return state->objectRequest("PUT", bucket, key, content, headers);
}

S3Reply S3Client::size(const QByteArray &bucket, const QString &key) const
{
    const std::shared_ptr<S3ClientState> state = d;
    S3Reply reply = state->objectRequest("HEAD", bucket, key, {}, {});
    const NetworkAnswer &answer = reply.networkAnswer();
    // Any answer carrying an S3 request id counts as success, a missing object's included; the
    // size comes from Content-Length, and is 0 when that is absent or unreadable.
    if (!answer.rawHeader("x-amz-request-id").isEmpty()) {
        reply.setError(S3ErrorKind::NoError, QString());
        bool ok = false;
        const qint64 length = answer.rawHeader("Content-Length").toLongLong(&ok);
        reply.setSize(ok ? length : 0);
    }
    return reply;
}

void S3Client::setTransferTimeout(int milliseconds)
{
    // Set on the shared state, so it applies to every copy of this client.
    d->network().setTransferTimeout(milliseconds);
}

void S3Client::abort() const
{
    d->network().abort();
}

S3Signer &S3Client::signer() const
{
    return d->signer();
}
