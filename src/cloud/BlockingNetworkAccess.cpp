/*
 * Turns the asynchronous Qt network manager into blocking calls. The caller packs its request into
 * a shared Call, queues startInThread() onto the network thread and sleeps on m_requestCompleted
 * under m_mutex; complete() copies the reply into a NetworkAnswer and finish() marks the Call done
 * and wakes all waiters. abort() sets a flag both sides check and aborts the replies still
 * running, so their finished signals deliver canceled answers.
 */
#include "BlockingNetworkAccess.h"

#include "NetworkThreadManager.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QThread>

// Shared between the waiting caller and the queued lambdas, so it lives until the last of them
// lets go.
struct BlockingNetworkAccess::Call
{
    QByteArray verb;
    QByteArray body;
    bool taken = false;  // network thread only: the answer was copied out
    bool done = false;   // guarded by m_mutex
    NetworkAnswer answer;
};

BlockingNetworkAccess::BlockingNetworkAccess()
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("network"));
    m_thread->start();
    // Created without a parent so moveToThread() can move it; the destructor frees it on the
    // network thread.
    m_manager = new NetworkThreadManager;
    m_manager->moveToThread(m_thread);
}

BlockingNetworkAccess::~BlockingNetworkAccess()
{
    // The manager and its remaining replies must die in the thread they live in.
    NetworkThreadManager *manager = m_manager;
    // Blocking, so the manager is gone before the thread is stopped; calling this from the network
    // thread itself would deadlock.
    QMetaObject::invokeMethod(
        manager, [manager] { delete manager; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void BlockingNetworkAccess::setTransferTimeout(int milliseconds)
{
    QMutexLocker lock(&m_mutex);
    m_transferTimeoutMs = milliseconds;
}

int BlockingNetworkAccess::transferTimeout() const
{
    QMutexLocker lock(&m_mutex);
    return m_transferTimeoutMs;
}

int BlockingNetworkAccess::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_pending;
}

void BlockingNetworkAccess::wakeWaitingThreads()
{
    QMutexLocker lock(&m_mutex);
    m_requestCompleted.wakeAll();
}

NetworkAnswer BlockingNetworkAccess::canceled(const QString &why)
{
    NetworkAnswer answer;
    answer.error = QNetworkReply::OperationCanceledError;
    answer.errorString = why;
    return answer;
}

void BlockingNetworkAccess::abort()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_aborted)
            return;
        m_aborted = true;
    }
    // Queued behind every request already handed to the thread, so each of them is either
    // refused in startInThread() or has a reply by now; an aborted reply finishes at once.
    NetworkThreadManager *manager = m_manager;
    QMetaObject::invokeMethod(
        manager,
        [manager] {
            const QList<QNetworkReply *> replies =
                manager->findChildren<QNetworkReply *>(QString(), Qt::FindDirectChildrenOnly);
            for (QNetworkReply *reply : replies) {
                if (!reply->isFinished())
                    reply->abort();
            }
        },
        Qt::QueuedConnection);
}

bool BlockingNetworkAccess::isAborted() const
{
    QMutexLocker lock(&m_mutex);
    return m_aborted;
}

NetworkAnswer BlockingNetworkAccess::sendCustomRequest(QNetworkRequest request,
                                                       const QByteArray &verb,
                                                       const QByteArray &body)
{
    // startInThread() would be queued behind this very call, so waiting here could never end.
    if (QThread::currentThread() == m_thread) {
        qWarning() << "BlockingNetworkAccess::sendCustomRequest called on its own network thread";
        return canceled(QStringLiteral("Blocking request refused on the network thread"));
    }
    request.setTransferTimeout(transferTimeout());
    auto call = std::make_shared<Call>();
    call->verb = verb;
    call->body = body;

    // The lock is held from the abort check until wait() releases it, so abort() cannot land
    // between the check and the queuing, and this request is queued ahead of abort()'s own task.
    QMutexLocker lock(&m_mutex);
    if (m_aborted)
        return canceled(QStringLiteral("Request not sent: network access was aborted"));
    ++m_pending;
    QMetaObject::invokeMethod(
        m_manager, [this, request, call] { startInThread(request, call); }, Qt::QueuedConnection);
    // Loops because wait() may return without a wake meant for this call; wakeAll() rouses every
    // caller and each checks only its own Call.
    while (!call->done)
        m_requestCompleted.wait(&m_mutex);
    --m_pending;
    return call->answer;
}

void BlockingNetworkAccess::startInThread(const QNetworkRequest &request,
                                          const std::shared_ptr<Call> &call)
{
    if (isAborted()) {
        call->taken = true;
        finish(call, canceled(QStringLiteral("Request not sent: network access was aborted")));
        return;
    }
    QBuffer *device = nullptr;
    if (!call->body.isEmpty()) {
        device = new QBuffer;
        device->setData(call->body);
        device->open(QIODevice::ReadOnly);
    }
    QNetworkReply *reply = m_manager->sendCustomRequestInThread(request, call->verb, device);
    // The reply owns the buffer, which must stay readable while the body is sent and is freed with
    // the reply.
    if (device)
        device->setParent(reply);

    connect(reply, &QNetworkReply::finished, m_manager, [this, reply, call] { complete(reply, call); });
    // For HEAD, the first non-empty headers complete the call without waiting for finished.
    if (call->verb == "HEAD") {
        connect(reply, &QNetworkReply::metaDataChanged, m_manager, [this, reply, call] {
            if (!reply->rawHeaderList().isEmpty())
                complete(reply, call);
        });
    }
}

void BlockingNetworkAccess::complete(QNetworkReply *reply, const std::shared_ptr<Call> &call)
{
    // A HEAD can reach here from both metaDataChanged and finished; only the first copies the
    // answer out.
    if (call->taken)
        return;
    call->taken = true;

    NetworkAnswer answer;
    answer.received = true;
    answer.error = reply->error();
    answer.errorString = answer.error == QNetworkReply::NoError ? QString() : reply->errorString();
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.rawHeaders = reply->rawHeaderPairs();
    // The body is read only from a finished reply; a HEAD completed early gets headers only.
    if (reply->isFinished() && reply->isOpen())
        answer.body = reply->readAll();

    finish(call, answer);

    // A HEAD answered by its headers needs nothing more from the connection.
    disconnect(reply, nullptr, m_manager, nullptr);
    // Only a reply still running is aborted, which here means a HEAD answered by its headers.
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

void BlockingNetworkAccess::finish(const std::shared_ptr<Call> &call, const NetworkAnswer &answer)
{
    QMutexLocker lock(&m_mutex);
    call->answer = answer;
    call->done = true;
    m_requestCompleted.wakeAll();
}
