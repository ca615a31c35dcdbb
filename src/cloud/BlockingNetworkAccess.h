#pragma once

#include "NetworkAnswer.h"

#include <QMutex>
#include <QNetworkRequest>
#include <QObject>
#include <QWaitCondition>

#include <memory>

class NetworkThreadManager;
class QThread;

// Sends requests from any thread and blocks the caller until its answer is in. All network
// work happens in one thread owned by this object; replies are read out and freed there, so
// callers only ever see a copied NetworkAnswer. Destroying the object stops the thread; it
// must not happen while a call waits in it.
class BlockingNetworkAccess : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTransferTimeoutMs = 30000;

    BlockingNetworkAccess();
    ~BlockingNetworkAccess() override;

    // A request that sees no data for this long fails with a time-out.
    void setTransferTimeout(int milliseconds);
    int transferTimeout() const;

    // Blocks until the reply has finished (for HEAD: until its headers are in). Calling this on
    // the network thread itself would wait for ever; such a call fails at once instead.
    NetworkAnswer sendCustomRequest(QNetworkRequest request, const QByteArray &verb,
                                    const QByteArray &body = QByteArray());

    // Ends the requests in flight (they fail with OperationCanceledError) and makes every later
    // request fail the same way without being sent. For shutdown; cannot be undone.
    void abort();
    bool isAborted() const;

    int pendingCount() const;
    QThread *networkThread() const { return m_thread; }

public slots:
    void wakeWaitingThreads();

private:
    struct Call;
    void startInThread(const QNetworkRequest &request, const std::shared_ptr<Call> &call);
    void complete(QNetworkReply *reply, const std::shared_ptr<Call> &call);
    void finish(const std::shared_ptr<Call> &call, const NetworkAnswer &answer);
    static NetworkAnswer canceled(const QString &why);

    mutable QMutex m_mutex;
    QWaitCondition m_requestCompleted;
    int m_pending = 0;
    bool m_aborted = false;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    QThread *m_thread = nullptr;
    NetworkThreadManager *m_manager = nullptr;
};
