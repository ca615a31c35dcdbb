#pragma once

#include "VirtualAdapter.h"

#include <atomic>
#include <memory>

class T8Bootloader;
class VirtualBus;

// A T8 adapter in normal operation (0xB274, a composite device whose interface 0 takes
// commands). The restart command 0x5B is answered once; then, after the restart delay, the
// adapter leaves the bus and comes back as its bootloader (same flash) under the bootloader's
// product id. Other reports get no answer. The bus must outlive the adapter's pending restart
// (the restart runs on the bus's thread and is dropped when the bus goes).
class T8Application : public VirtualAdapter, public std::enable_shared_from_this<T8Application>
{
public:
    static constexpr quint16 ProductId = 0xB274;
    static constexpr quint32 Restart = 0x5B;

    T8Application(VirtualBus *bus, std::shared_ptr<T8Bootloader> bootloader, int restartDelayMs = 100);

    quint16 vendorId() const override { return 0x0E3A; }
    quint16 productId() const override { return ProductId; }
    int interfaceNumber() const override { return 0; }
    int interfaceCount() const override { return 2; }

    QList<QByteArray> handleOutputReport(const QByteArray &report) override;

    std::shared_ptr<T8Bootloader> bootloader() const { return m_bootloader; }
    // Restart commands received so far.
    int restartCount() const { return m_restarts.load(); }

private:
    void restart();

    VirtualBus *m_bus;
    std::shared_ptr<T8Bootloader> m_bootloader;
    int m_restartDelayMs;
    std::atomic<int> m_restarts{0};
};
