#include "OperationQueue.h"

#include <QRunnable>
#include <QThreadPool>

namespace {
class Task : public QRunnable
{
public:
    explicit Task(std::function<void()> body)
        : m_body(std::move(body))
    {
        setAutoDelete(true);
    }
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};
}

OperationQueue::OperationQueue(QThreadPool *pool)
    : m_pool(pool)
{
}

OperationQueue::~OperationQueue()
{
    waitForDone();
}

void OperationQueue::run(std::function<void()> operation)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_stopped)
        return;
    m_queue.push_back(std::move(operation));
    ++m_pending;
    if (m_draining)
        return;
    m_draining = true;
    m_pool->start(new Task([this] { drain(); }));
}

void OperationQueue::drain()
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    while (!m_queue.empty()) {
        std::function<void()> operation = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        {
            std::lock_guard<std::mutex> operationLock(m_operationLock);
            operation();
            // Whatever the operation captured is released before anyone sees it done.
            operation = nullptr;
        }
        lock.lock();
        --m_pending;
    }
    // Decided under the lock, and nothing of this object is touched afterwards, so a waiter
    // may destroy the queue as soon as it wakes.
    m_draining = false;
    m_done.notify_all();
}

int OperationQueue::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stopped = true;
        dropped.swap(m_queue);
        m_pending -= int(dropped.size());
        if (!m_draining)
            m_done.notify_all();
    }
    // Whatever they captured goes here, outside the lock.
    return int(dropped.size());
}

void OperationQueue::waitForDone()
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    m_done.wait(lock, [this] { return m_pending == 0 && !m_draining; });
}

bool OperationQueue::isActive() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_pending > 0;
}
