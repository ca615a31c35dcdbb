#include "CloudAWS.h"

#include "Global.h"
#include "S3Client.h"
#include "StoreConfigLoader.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {

QList<StoreRegion> regionsFromEnvironment(QString *error)
{
    return StoreConfigLoader::fromEnvironment(error);
}

} // namespace

CloudAWS::CloudAWS(QObject *parent)
    : CloudAWS(QList<StoreRegion>(), parent)
{
}

CloudAWS::CloudAWS(const QList<StoreRegion> &regions, QObject *parent)
    : QObject(parent)
    , m_regions(regions)
{
    if (m_regions.isEmpty())
        m_regions = regionsFromEnvironment(&m_configError);

    bool ok = false;
    const QVariant value = Global::instance()->getConfig(Global::CloudDefaultIndex, 0);
    const int stored = value.toInt(&ok);
    if (!ok || stored < -1 || stored >= m_regions.size()) {
        qWarning() << "CloudAWS: stored region index" << value.toString() << "is out of range, using 0";
        m_currentIndex = 0;
    } else {
        m_currentIndex = stored;
    }
}

int CloudAWS::currentIndex() const
{
    return m_store.get(m_currentIndex);
}

bool CloudAWS::set_currentIndex(int currentIndex)
{
    return m_store.set(this, m_currentIndex, currentIndex, &CloudAWS::currentIndexChanged);
}

QStringList CloudAWS::configuration(int index) const
{
    if (index < 0 || index >= m_regions.size())
        return {};
    const StoreRegion &region = m_regions.at(index);
    return {region.accessKeyId, region.secretAccessKey, region.endpointText,
            region.bucket,      region.dir,             QStringLiteral("-1")};
}

S3Client CloudAWS::clientFor(const StoreRegion &region, int transferTimeoutMs) const
{
    S3Client client(region.accessKeyId, region.secretAccessKey, region.endpoint);
    client.setTransferTimeout(transferTimeoutMs);
    return client;
}

QString CloudAWS::keyFor(const StoreRegion &region, const QString &name)
{
    return QStringLiteral("%1/%2").arg(region.dir, name);
}

QByteArray CloudAWS::download(const QString &name)
{
    const int index = currentIndex();
    if (index < 0 || index >= m_regions.size()) {
        qWarning() << "Error: waiting S3 init finished!";
        return {};
    }
    const StoreRegion &region = m_regions.at(index);
    const QByteArray bucket = region.bucket.toLocal8Bit();
    const QString key = keyFor(region, name);
    const S3Client client = clientFor(region, m_transferTimeoutMs.load());
    S3Reply reply = client.get(bucket, key);
    for (int retry = 0; !reply.isSuccess() && retry < kRetries; ++retry) {
        qDebug() << "try download more once...";
        reply = client.get(bucket, key);
    }
    if (reply.isSuccess())
        return reply.value();
    qWarning() << "Error: download the file may not exists!" << key << reply.errorText();
    return {};
}

bool CloudAWS::upload(const QString &name, const QByteArray &content, const QStringList &headers)
{
    QList<bool> results;
    for (const StoreRegion &region : qAsConst(m_regions)) {
        const QByteArray bucket = region.bucket.toLocal8Bit();
        const QString key = keyFor(region, name);
        const S3Client client = clientFor(region, m_transferTimeoutMs.load());
        S3Reply reply = client.put(bucket, key, content, headers);
        for (int retry = 0; !reply.isSuccess() && retry < kRetries; ++retry) {
            qDebug() << "try upload more once..." << key;
            reply = client.put(bucket, key, content, headers);
        }
        if (!reply.isSuccess())
            qWarning() << "CloudAWS::upload" << region.endpointText << key << reply.errorText();
        results.append(reply.isSuccess());
    }
    qDebug() << "upload results:" << results;
    return !results.contains(false);
}

void CloudAWS::ping()
{
    qDebug() << "CloudAWS::ping...";
    int best = 0;
    qint64 bestDelay = -1;
    for (int pass = 0; pass < kPingPasses && (bestDelay < 0 || bestDelay >= kFastEnoughMs); ++pass) {
        for (int i = 0; i < m_regions.size(); ++i) {
            const StoreRegion &region = m_regions.at(i);
            QElapsedTimer timer;
            timer.start();
            const S3Client client = clientFor(region, kPingTimeoutMs);
            client.size(region.bucket.toLocal8Bit(), region.dir);
            const qint64 delay = timer.elapsed();
            qDebug() << "ping:" << i + 1 << "delay" << delay << "ms";
            if (bestDelay < 0) {
                bestDelay = delay;
            } else if (delay < bestDelay) {
                best = i;
                bestDelay = delay;
            }
            if (bestDelay < kFastEnoughMs)
                break;
        }
    }
    set_currentIndex(best);
    Global::instance()->setConfig(Global::CloudDefaultIndex, best);
}
