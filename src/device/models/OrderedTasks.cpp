/*
 * Keeps at most one pool task draining a mutex-guarded queue; post starts a drainer only when none
 * is running.
 */
#include "OrderedTasks.h"

#include <QThreadPool>

void OrderedTasks::post(std::function<void()> task, std::shared_ptr<void> keepAlive)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (m_running)
        return;
    m_running = true;
    // The lambda's copy of keepAlive is what holds it. A post made while the drainer runs only
    // queues its task, and the running drainer picks it up.
    QThreadPool::globalInstance()->start([this, keepAlive] { drain(); });
}

void OrderedTasks::drain()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // m_running is cleared under the lock that post takes, so a task posted after the
            // queue empties always starts a new drainer.
            if (m_tasks.empty()) {
                m_running = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // The task runs outside the lock, so it may post further tasks without blocking.
        task();
    }
}
