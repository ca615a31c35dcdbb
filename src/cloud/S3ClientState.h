#pragma once

#include "BlockingNetworkAccess.h"
#include "S3Endpoint.h"
#include "S3Reply.h"
#include "S3Signer.h"

#include <QMap>
#include <QReadWriteLock>
#include <QStringList>

// The state all copies of one S3Client share: credentials, endpoint, signing-key cache,
// bucket-region cache and the blocking network front end with its thread.
class S3ClientState
{
public:
    S3ClientState(const QString &accessKeyId, const QString &secretAccessKey,
                  const S3Endpoint &endpoint);
    ~S3ClientState();

    S3Reply objectRequest(const QByteArray &verb, const QByteArray &bucket, const QString &key,
                          const QByteArray &payload, const QStringList &headers);

    S3Signer &signer() { return m_signer; }
    BlockingNetworkAccess &network() { return m_network; }

private:
    S3Reply resolveRegion(const QByteArray &bucket);
    S3Reply lookupRegion(const QByteArray &bucket);
    S3Reply send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &payload);

    const QByteArray m_accessKeyId;
    const QByteArray m_secretAccessKey;
    const S3Endpoint m_endpoint;
    S3Signer m_signer;
    QReadWriteLock m_regionLock;
    QMap<QByteArray, QByteArray> m_regions;
    BlockingNetworkAccess m_network;
};
