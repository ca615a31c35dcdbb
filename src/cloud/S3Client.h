#pragma once

#include "S3Endpoint.h"
#include "S3Reply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class S3ClientState;
class S3Signer;

// A small S3 client for one endpoint and one set of credentials. Every call blocks until its
// answer is in and may run on any thread but the client's own network thread. Copies share
// one state (caches and network thread), which goes away with the last copy.
class S3Client
{
public:
    // endpointHost: a bare regional host name such as Amazon S3 uses.
    S3Client(const QString &accessKeyId, const QString &secretAccessKey, const QString &endpointHost);
    S3Client(const QString &accessKeyId, const QString &secretAccessKey, const S3Endpoint &endpoint);

    S3Reply get(const QByteArray &bucket, const QString &key) const;
    // headers: entries of the form Name:Value.
    S3Reply put(const QByteArray &bucket, const QString &key, const QByteArray &content,
                const QStringList &headers = {}) const;
    // Probes an object with HEAD; succeeds whenever S3 itself answered.
    S3Reply size(const QByteArray &bucket, const QString &key) const;

    // Longest stretch without data before a request fails.
    void setTransferTimeout(int milliseconds);
    // Ends this client's requests in flight and fails all later ones at once (any thread).
    void abort() const;
    // Signing seam for tests.
    S3Signer &signer() const;

private:
    std::shared_ptr<S3ClientState> d;
};
