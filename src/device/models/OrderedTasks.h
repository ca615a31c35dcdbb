#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Runs tasks on the global thread pool one after the other, in the order they were posted
// (an adapter's information read must end before a boot-mode change posted after it starts).
class OrderedTasks
{
public:
    OrderedTasks() = default;
    OrderedTasks(const OrderedTasks &) = delete;
    OrderedTasks &operator=(const OrderedTasks &) = delete;

    // keepAlive is held until the pool task that runs the queue has finished with this object.
    void post(std::function<void()> task, std::shared_ptr<void> keepAlive);

private:
    void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false;
};
