/*
 * Models a T8 adapter in normal operation that answers only a restart request; every other report
 * gets no reply. On a restart it acknowledges at once with a 64-byte report. After a delay on the
 * bus's thread, it unplugs itself and plugs in the T8Bootloader it holds, so the host sees the
 * adapter return in upgrade mode.
 */
#include "T8Application.h"

#include "T8Bootloader.h"
#include "VirtualBus.h"

#include <QMetaObject>
#include <QTimer>

T8Application::T8Application(VirtualBus *bus, std::shared_ptr<T8Bootloader> bootloader, int restartDelayMs)
    : m_bus(bus), m_bootloader(std::move(bootloader)), m_restartDelayMs(restartDelayMs)
{
}

QList<QByteArray> T8Application::handleOutputReport(const QByteArray &report)
{
    // Byte 1 must be the T8 marker and byte 2 the restart code; reports shorter than three bytes
    // are ignored.
    if (report.size() < 3 || quint8(report.at(1)) != T8Bootloader::Marker || quint8(report.at(2)) != Restart)
        return {};
    ++m_restarts;
    // Leaving the bus is left to the bus's own thread: the host's write is still in progress here.
    std::weak_ptr<T8Application> self = shared_from_this();
    VirtualBus *bus = m_bus;
    const int delay = m_restartDelayMs;
    QMetaObject::invokeMethod(
        bus,
        [bus, self, delay]() {
            QTimer::singleShot(delay, bus, [self]() {
                if (std::shared_ptr<T8Application> adapter = self.lock())
                    adapter->restart();
            });
        },
        Qt::QueuedConnection);
    QByteArray answer(64, '\0');
    answer[0] = char(T8Bootloader::Marker);
    answer[1] = char(Restart);
    return {answer};
}

void T8Application::restart()
{
    // The adapter finds its own bus id by identity, so the bootloader replaces exactly this plug.
    for (quint64 id : m_bus->ids()) {
        if (m_bus->adapter(id).get() == this) {
            m_bus->unplug(id);
            m_bus->plug(m_bootloader);
            return;
        }
    }
    // Unplugged before the restart came: nothing comes back.
}
