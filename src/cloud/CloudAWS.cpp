/*
 * Runs the firmware store over a list of S3 regions, with a fresh S3Client for each call. Each
 * call wraps its client in an ActiveClient, which registers a copy in m_activeClients under
 * m_clientsLock so cancel() can abort it while it blocks, and removes it on scope exit. download()
 * reads from the region at currentIndex(), upload() writes to all regions, and ping() times a HEAD
 * on each region to choose the current one and save it.
 */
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

// Scope guard: registers in the constructor, unregisters in the destructor, and cannot be copied,
// so each id is untracked once.
class CloudAWS::ActiveClient
{
public:
    ActiveClient(CloudAWS &store, const S3Client &client)
        : m_store(store)
        , m_client(client)
        , m_id(store.track(client))
    {
    }
    ~ActiveClient() { m_store.untrack(m_id); }
    ActiveClient(const ActiveClient &) = delete;
    ActiveClient &operator=(const ActiveClient &) = delete;

    const S3Client &client() const { return m_client; }

private:
    CloudAWS &m_store;
    S3Client m_client;
    quint64 m_id;
};

CloudAWS::CloudAWS(QObject *parent)
    : CloudAWS(QList<StoreRegion>(), parent)
{
}

CloudAWS::CloudAWS(const QList<StoreRegion> &regions, QObject *parent)
    : QObject(parent)
    , m_regions(regions)
{
    // An empty list falls back to the environment's configuration, and any reason it was not used
    // lands in m_configError.
    if (m_regions.isEmpty())
        m_regions = regionsFromEnvironment(&m_configError);

    bool ok = false;
    const QVariant value = Global::instance()->getConfig(Global::CloudDefaultIndex, 0);
    const int stored = value.toInt(&ok);
    // Unreadable or out-of-range settings fall back to 0; with two regions a stored 2 becomes 0,
    // while -1 is kept.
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
    // The Delay entry is always the text -1.
    return {region.accessKeyId, region.secretAccessKey, region.endpointText,
            region.bucket,      region.dir,             QStringLiteral("-1")};
}

S3Client CloudAWS::clientFor(const StoreRegion &region, int transferTimeoutMs) const
{
    S3Client client(region.accessKeyId, region.secretAccessKey, region.endpoint);
    client.setTransferTimeout(transferTimeoutMs);
    return client;
}

quint64 CloudAWS::track(const S3Client &client)
{
    QMutexLocker lock(&m_clientsLock);
    const quint64 id = ++m_nextClientId;
    // Stores a copy; copies share one state, so aborting the copy reaches the client the caller
    // uses.
    m_activeClients.emplace(id, client);
    // Checked under the lock cancel() takes, so no client slips past it.
    if (m_cancelled.load())
        client.abort();
    return id;
}

void CloudAWS::untrack(quint64 id)
{
    QMutexLocker lock(&m_clientsLock);
    m_activeClients.erase(id);
}

void CloudAWS::cancel()
{
    QMutexLocker lock(&m_clientsLock);
    // Set under the same lock as track(), so every client is either in the map now or sees the
    // flag when it registers.
    m_cancelled.store(true);
    for (const auto &active : m_activeClients)
        active.second.abort();
}

QString CloudAWS::keyFor(const StoreRegion &region, const QString &name)
{
    // For dir fw and name a.bin the key is fw/a.bin.
    return QStringLiteral("%1/%2").arg(region.dir, name);
}

QByteArray CloudAWS::download(const QString &name)
{
    if (isCancelled())
        return {};
    const int index = currentIndex();
    if (index < 0 || index >= m_regions.size()) {
        qWarning() << "Error: waiting S3 init finished!";
        return {};
    }
    const StoreRegion &region = m_regions.at(index);
    const QByteArray bucket = region.bucket.toLocal8Bit();
    const QString key = keyFor(region, name);
    const ActiveClient active(*this, clientFor(region, m_transferTimeoutMs.load()));
    const S3Client &client = active.client();
    S3Reply reply = client.get(bucket, key);
    // Up to kRetries more tries after the first, so at most four GETs, stopping early once
    // cancel() has been called.
    for (int retry = 0; !reply.isSuccess() && retry < kRetries && !isCancelled(); ++retry) {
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
    if (isCancelled())
        return false;
    QList<bool> results;
    // Each region is tried on its own, so a failure in one does not stop the others; with no
    // regions the result is true.
    for (const StoreRegion &region : qAsConst(m_regions)) {
        const QByteArray bucket = region.bucket.toLocal8Bit();
        const QString key = keyFor(region, name);
        const ActiveClient active(*this, clientFor(region, m_transferTimeoutMs.load()));
        const S3Client &client = active.client();
        S3Reply reply = client.put(bucket, key, content, headers);
        for (int retry = 0; !reply.isSuccess() && retry < kRetries && !isCancelled(); ++retry) {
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
    if (isCancelled())
        return;
    qDebug() << "CloudAWS::ping...";
    int best = 0;
    qint64 bestDelay = -1;
    // Passes repeat, up to kPingPasses, only while no region has answered under kFastEnoughMs.
    for (int pass = 0; pass < kPingPasses && (bestDelay < 0 || bestDelay >= kFastEnoughMs); ++pass) {
        for (int i = 0; i < m_regions.size(); ++i) {
            const StoreRegion &region = m_regions.at(i);
            QElapsedTimer timer;
            timer.start();
            const ActiveClient active(*this, clientFor(region, kPingTimeoutMs));
            // Only the elapsed time counts; a failed or timed-out probe still yields a delay.
            active.client().size(region.bucket.toLocal8Bit(), region.dir);
            const qint64 delay = timer.elapsed();
            qDebug() << "ping:" << i + 1 << "delay" << delay << "ms";
            // The first timing only sets the baseline, and later regions win only when strictly
            // faster: 700 ms then 400 ms picks region 1 and, being under 600, ends the search.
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
    // Probes cut short measure nothing: the region stays as it was.
    if (isCancelled())
        return;
    set_currentIndex(best);
    Global::instance()->setConfig(Global::CloudDefaultIndex, best);
}
