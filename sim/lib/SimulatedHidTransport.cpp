/*
 * An in-process HID transport over a VirtualBus. open picks an interface from the bus enumeration,
 * resolves it to a shared adapter, and remembers the adapter's bus id and the opened interface
 * number. write hands each output report to the adapter synchronously, queues the replies and
 * wakes any blocked read. read drains that queue, waiting in short slices so that an unplug is
 * noticed even when no reply ever comes. One mutex guards all state. The fault settings (dropped
 * replies, vanish count, per-report delay) are consumed inside write.
 */
#include "SimulatedHidTransport.h"

#include "HidInterfaceMatcher.h"
#include "VirtualAdapter.h"
#include "VirtualBus.h"

#include <QDeadlineTimer>
#include <chrono>
#include <thread>

namespace {
// A blocked read looks this often whether its adapter was unplugged meanwhile.
constexpr int PresenceCheckMs = 10;

// Sleeps for most of the time and spins the rest: a plain sleep overshoots by tens of
// microseconds, a sizeable error on a 1 ms report.
void waitPrecisely(int microseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::microseconds(microseconds);
    constexpr auto spin = std::chrono::microseconds(150);
    // Sleeps until 150 µs before the end, then yields until the deadline. For 1000 µs this sleeps
    // for 850 µs and spins for the last 150. At 300 µs or less the whole wait is a spin.
    if (microseconds > 2 * spin.count())
        std::this_thread::sleep_until(until - spin);
    while (Clock::now() < until)
        std::this_thread::yield();
}
} // namespace

SimulatedHidTransport::SimulatedHidTransport(VirtualBus *bus) : m_bus(bus) {}

SimulatedHidTransport::~SimulatedHidTransport() = default;

bool SimulatedHidTransport::open(quint16 vendorId, quint16 productId, int interfaceNumber)
{
    // Closing first means a reopen drops the previous adapter and any replies still queued from
    // it.
    close();
    const QVector<HidInterfaceInfo> interfaces = m_bus->enumerate();
    const int index = HidInterfaceMatcher::select(interfaces, vendorId, productId, interfaceNumber);
    if (index < 0)
        return false;
    // The adapter can be unplugged between enumerate and this lookup, so a null adapter here also
    // fails the open.
    const quint64 id = VirtualBus::idFromPath(interfaces.at(index).path);
    std::shared_ptr<VirtualAdapter> adapter = m_bus->adapter(id);
    if (!adapter)
        return false;
    // Only the assignments are locked; the bus is queried without holding m_mutex.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_adapterId = id;
    m_adapter = adapter;
    m_openedInterface = interfaces.at(index).interfaceNumber;
    return true;
}

bool SimulatedHidTransport::isOpen() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_adapter != nullptr;
}

void SimulatedHidTransport::close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_adapter.reset();
    m_adapterId = 0;
    m_openedInterface = -1;
    m_replies.clear();
}

bool SimulatedHidTransport::presentLocked() const
{
    // The caller must hold m_mutex. This is false both while closed and once the bus no longer has
    // the id.
    return m_adapter && m_bus->isPlugged(m_adapterId);
}

int SimulatedHidTransport::write(const QByteArray &data, int length)
{
    // A negative or oversized length means the whole buffer.
    if (length < 0 || length > data.size())
        length = data.size();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!presentLocked())
        return -1;
    // The count includes reports that go unanswered or whose replies are dropped, but not writes
    // refused because the adapter is gone.
    ++m_writeCount;
    // Only the interface the adapter's protocol runs on answers.
    const bool answers = m_openedInterface == m_adapter->interfaceNumber() || m_adapter->interfaceCount() <= 1;
    QList<QByteArray> replies = answers ? m_adapter->handleOutputReport(data.left(length)) : QList<QByteArray>();
    // The delay runs with the mutex held, so a concurrent read cannot return until the report is
    // answered.
    if (m_reportDelayUs > 0)
        waitPrecisely(m_reportDelayUs);

    // A positive count drops the replies of that many writes: with 2, the first two writes lose
    // their replies and the third is answered. A value of -1 never decrements, so every reply is
    // lost.
    if (m_dropReplies != 0) {
        if (m_dropReplies > 0)
            --m_dropReplies;
        replies.clear();
    }
    for (const QByteArray &reply : qAsConst(replies))
        m_replies.enqueue(reply);
    if (!replies.isEmpty())
        m_replyArrived.notify_all();

    // With a count of 3, the third write reaches 0 and sets -1, so the unplug happens once. The
    // mutex is released before calling the bus. This write's replies are already queued, so read
    // still delivers them.
    if (m_vanishAfter > 0 && --m_vanishAfter == 0) {
        m_vanishAfter = -1;
        const quint64 id = m_adapterId;
        lock.unlock();
        m_bus->unplug(id);
    }
    // The requested length is returned even when nothing answered.
    return length;
}

int SimulatedHidTransport::read(QByteArray &data, int length, int timeoutMs)
{
    // A negative length caps the reply at the current buffer size.
    if (length < 0)
        length = data.size();
    // A negative timeout waits forever. A timeout of 0 is a poll: it returns a queued reply, -1 if
    // the adapter is gone, or else 0.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Replies sent before the adapter went away are still delivered.
        if (!m_replies.isEmpty()) {
            data = m_replies.dequeue().left(length);
            return data.size();
        }
        if (!presentLocked()) {
            data.clear();
            return -1;
        }
        if (deadline.hasExpired()) {
            data.clear();
            return 0;
        }
        // Each wait lasts at most 10 ms so presence is re-checked, and at least 1 ms so that a
        // sub-millisecond remainder does not busy-loop. A 25 ms timeout with no replies waits 10,
        // 10 and then 5 ms.
        const qint64 left = deadline.isForever() ? PresenceCheckMs : qMin<qint64>(deadline.remainingTime(), PresenceCheckMs);
        m_replyArrived.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(left, 1)));
    }
}

void SimulatedHidTransport::setDropReplies(int count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_dropReplies = count;
}

void SimulatedHidTransport::setVanishAfter(int count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_vanishAfter = count;
}

void SimulatedHidTransport::setReportDelayUs(int microseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A negative delay is stored as 0.
    m_reportDelayUs = qMax(0, microseconds);
}

void SimulatedHidTransport::clearFaults()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The write count and any queued replies are left as they are.
    m_dropReplies = 0;
    m_vanishAfter = -1;
    m_reportDelayUs = 0;
}

quint64 SimulatedHidTransport::adapterId() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_adapterId;
}

bool SimulatedHidTransport::adapterPresent() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return presentLocked();
}

int SimulatedHidTransport::writeCount() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_writeCount;
}
