#pragma once

#include "PropertyStore.h"
#include "S3Client.h"
#include "StoreRegion.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <map>


// The two-region firmware store. Downloads come from the current region, uploads go to every
// region, and ping() picks the region that answers fastest and remembers it in the settings.
// All calls block their thread until the store has answered.
class CloudAWS : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    enum S3ConfigKey {
        AccessKeyID = 0,
        SecretAccessKey = 1,
        S3Url = 2,
        BucketName = 3,
        StoreDir = 4,
        Delay = 5,
    };
    Q_ENUM(S3ConfigKey)

    static constexpr int kRetries = 3;
    static constexpr int kFastEnoughMs = 600;
    static constexpr int kPingPasses = 3;
    static constexpr int kPingTimeoutMs = 5000;

    // Uses the built-in regions, or those of the file named by QUORVEX_STORE_CONFIG.
    explicit CloudAWS(QObject *parent = nullptr);
    CloudAWS(const QList<StoreRegion> &regions, QObject *parent = nullptr);

    int currentIndex() const;
    bool set_currentIndex(int currentIndex);

    QByteArray download(const QString &name);
    bool upload(const QString &name, const QByteArray &content, const QStringList &headers = {});
    void ping();

    int regionCount() const { return m_regions.size(); }
    // The six configuration texts of a region, indexed by S3ConfigKey.
    QStringList configuration(int index) const;
    // Why an override file was not used; empty when none was given or it was sound.
    QString storeConfigError() const { return m_configError; }
    // Longest stretch without data before a download or upload request fails.
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs.store(milliseconds); }

    // Ends the requests in flight and makes every later call fail at once, without retries;
    // ping() then keeps the current region. For shutdown, from any thread; cannot be undone.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

signals:
    void currentIndexChanged(int currentIndex);

private:
    // A client for one call, known to cancel() while the call runs.
    class ActiveClient;

    S3Client clientFor(const StoreRegion &region, int transferTimeoutMs) const;
    quint64 track(const S3Client &client);
    void untrack(quint64 id);
    static QString keyFor(const StoreRegion &region, const QString &name);

    QList<StoreRegion> m_regions;
    QString m_configError;
    std::atomic<int> m_transferTimeoutMs{30000};
    std::atomic<bool> m_cancelled{false};
    QMutex m_clientsLock;
    std::map<quint64, S3Client> m_activeClients;
    quint64 m_nextClientId = 0;
    PropertyStore m_store;
    int m_currentIndex = -1;
};
