#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThreadPool;

// Runs the controller's worker operations on a thread pool one after another, in the order
// they were requested, each holding the operation lock for its whole run. Waiting operations
// sit in the queue rather than on a pool thread, so a backlog never starves other users of
// the pool (the device models post their own tasks there). The owner can wait for the queue
// to drain before it goes away.
class OperationQueue
{
public:
    explicit OperationQueue(QThreadPool *pool);
    ~OperationQueue();

    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    // Ignored once the queue has been stopped.
    void run(std::function<void()> operation);
    // Drops the operations that have not started and ignores later run() calls; the one
    // running finishes. Returns how many were dropped.
    int stop();

    // Blocks until every operation handed to run() has finished.
    void waitForDone();
    // True while an operation runs or waits.
    bool isActive() const;

private:
    void drain();

    QThreadPool *m_pool;
    std::mutex m_operationLock;
    mutable std::mutex m_queueLock;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_queue;
    int m_pending = 0;
    bool m_draining = false;
    bool m_stopped = false;
};
