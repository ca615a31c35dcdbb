/*
 * Serves as the process-wide gateway between adapter models and one HID transport, plus the source
 * of device arrival and removal events. Every channel operation (open, read, write, exchange,
 * transport swap) takes the recursive m_channel lock, directly or through ChannelLock, so reports
 * from different threads never interleave. The transport and notifier are chosen once from the
 * simulator environment variable: the simulator link when it is set, otherwise hidapi and the
 * platform notifier. registerDevice() must run before notifications flow; it creates and starts
 * the notifier and installs this object as the native event filter, which feeds Windows messages
 * to the notifier.
 */
#include "BridgeUSB.h"

#include "DeviceNotifier.h"
#include "QHidDevice.h"
#include "SimulatorLinkNotifier.h"
#include "SimulatorLinkTransport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {

std::atomic<BridgeUSB *> s_instance{nullptr};
std::mutex s_instanceMutex;

// Upper bound on stale replies discarded before one exchange.
constexpr int MaxStaleReplies = 64;

// The simulator the application should use instead of the USB bus, if any.
QString simulatorName()
{
    return qEnvironmentVariable("QUORVEX_SIMULATOR");
}

} // namespace

BridgeUSB::ChannelLock::ChannelLock(BridgeUSB *bridge) : m_bridge(bridge)
{
    m_bridge->m_channel.lock();
}

BridgeUSB::ChannelLock::~ChannelLock()
{
    m_bridge->m_channel.unlock();
}

BridgeUSB *BridgeUSB::instance()
{
    // Fast path with no mutex: once the pointer is published, later callers only pay for an atomic
    // load.
    BridgeUSB *bridge = s_instance.load(std::memory_order_acquire);
    if (bridge)
        return bridge;
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // Checked again under the mutex because another thread may have created the bridge between the
    // first load and taking the lock.
    bridge = s_instance.load(std::memory_order_acquire);
    if (!bridge) {
        bridge = new BridgeUSB();
        // Notifications belong on the GUI thread whichever thread asked first.
        if (QCoreApplication *app = QCoreApplication::instance())
            bridge->moveToThread(app->thread());
        BridgeUSB *expected = nullptr;
        if (!s_instance.compare_exchange_strong(expected, bridge, std::memory_order_acq_rel)) {
            delete bridge;
            bridge = expected;
        }
    }
    return bridge;
}

BridgeUSB::BridgeUSB(std::shared_ptr<HidTransport> transport, QObject *parent)
    : QObject(parent), m_transport(transport ? std::move(transport) : createDefaultTransport())
{
}

BridgeUSB::~BridgeUSB()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::shared_ptr<HidTransport> BridgeUSB::createDefaultTransport()
{
    const QString simulator = simulatorName();
    if (!simulator.isEmpty()) {
        qInfo() << "BridgeUSB: HID traffic goes to the simulator" << simulator;
        return std::make_shared<SimulatorLinkTransport>(simulator);
    }
    return std::make_shared<QHidDevice>();
}

DeviceNotifier *BridgeUSB::createDefaultNotifier(QObject *parent)
{
    const QString simulator = simulatorName();
    if (!simulator.isEmpty())
        return new SimulatorLinkNotifier(simulator, parent);
    return DeviceNotifier::createPlatformNotifier(parent);
}

void BridgeUSB::setNotifier(DeviceNotifier *notifier)
{
    // Passing the current notifier again returns early; otherwise the delete below would destroy
    // the object about to be stored.
    if (m_notifier == notifier)
        return;
    delete m_notifier;
    m_notifier = notifier;
    if (m_notifier) {
        // Parenting to the bridge makes the bridge own it; the forwarded signal has the same
        // arguments as connectedChanged, so events pass straight through.
        m_notifier->setParent(this);
        connect(m_notifier, &DeviceNotifier::deviceChanged, this, &BridgeUSB::connectedChanged);
    }
}

void BridgeUSB::registerDevice(quintptr window)
{
    // The notifier is only started here, so one given earlier with setNotifier() is used as it is.
    if (!m_notifier)
        setNotifier(createDefaultNotifier(this));
    if (!m_notifier->start(window))
        qWarning() << "registerDevice fail!";
    // The flag keeps the filter from being installed twice and tells the destructor whether to
    // remove it.
    if (!m_filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
}

bool BridgeUSB::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result);
    if (m_notifier)
        m_notifier->handleNativeEvent(eventType, message);
    // Returning false lets Qt keep dispatching every message; the bridge only watches.
    return false;
}

void BridgeUSB::setTransport(std::shared_ptr<HidTransport> transport)
{
    // Swapping under the channel lock means no exchange running on another thread loses its
    // transport halfway; null falls back to the default transport.
    ChannelLock lock(this);
    m_transport = transport ? std::move(transport) : createDefaultTransport();
}

std::shared_ptr<HidTransport> BridgeUSB::transport() const
{
    std::lock_guard<std::recursive_mutex> lock(m_channel);
    // Returns a shared_ptr copy, so the caller keeps the transport alive even if setTransport()
    // replaces it afterwards.
    return m_transport;
}

bool BridgeUSB::tryOpen(quint16 vid, quint16 pid, int interfaceNumber)
{
    ChannelLock lock(this);
    if (m_transport->isOpen())
        m_transport->close();
    return m_transport->open(vid, pid, interfaceNumber);
}

bool BridgeUSB::open(double vid, double pid, int interfaceNumber)
{
    // Truncated to integers, then to 16 bits; values no double-to-integer conversion can hold
    // (NaN, huge) become 0 instead of undefined behaviour.
    auto toId = [](double value) {
        // Example: 3642.7 becomes 3642; 70000 becomes 4464, because the conversion to 16 bits
        // keeps the value modulo 65536.
        return std::isfinite(value) && std::fabs(value) < 1e15 ? quint16(qint64(value)) : quint16(0);
    };
    const quint16 vendorId = toId(vid);
    const quint16 productId = toId(pid);
    bool opened = tryOpen(vendorId, productId, interfaceNumber);
    if (!opened) {
        qInfo().noquote() << "BridgeUSB open try onec more..." << QString::number(vendorId, 16)
                          << QString::number(productId, 16);
        if (QCoreApplication::instance()) {
            // A nested event loop waits out retryDelay() while the thread still handles its
            // events; without an application object the thread just sleeps.
            QEventLoop loop;
            QTimer::singleShot(retryDelay(), &loop, [&] {
                opened = tryOpen(vendorId, productId, interfaceNumber);
                loop.quit();
            });
            loop.exec();
        } else {
            QThread::msleep(ulong(retryDelay()));
            opened = tryOpen(vendorId, productId, interfaceNumber);
        }
    }
    qInfo().noquote() << "BridgeUSB open ..." << QString::number(vendorId, 16)
                      << QString::number(productId, 16) << opened;
    return opened;
}

QByteArray BridgeUSB::readLocked(HidTransport &transport, int length, int timeoutMs)
{
    // A negative length gives an empty buffer rather than a negative size.
    QByteArray data(qMax(length, 0), '\0');
    const int count = transport.read(data, length, timeoutMs);
    // Both error and time-out return an empty array, so callers test isEmpty() without telling the
    // two apart.
    if (count < 0) {
        qWarning() << "BridgeUSB readCMDData read error !!!";
        return QByteArray();
    }
    if (count == 0) {
        qWarning() << "BridgeUSB readCMDData no reply within" << timeoutMs << "ms";
        return QByteArray();
    }
    data.resize(count);
    // The leading zero stands for the report id, so a 64-byte read returns 65 bytes laid out like
    // the report that was written.
    data.prepend('\0');
    return data;
}

QByteArray BridgeUSB::readCMDData(int length)
{
    ChannelLock lock(this);
    return readLocked(*m_transport, length, replyTimeout());
}

bool BridgeUSB::writeCMDData(const QByteArray &data)
{
    ChannelLock lock(this);
    if (m_transport->write(data, -1) < 0) {
        qWarning() << "BridgeUSB writeCMDData write error !!!" << data.size();
        return false;
    }
    return true;
}

QByteArray BridgeUSB::exchange(const QByteArray &request, int replyLength, int timeoutMs)
{
    ChannelLock lock(this);
    HidTransport &transport = *m_transport;
    if (transport.isOpen()) {
        QByteArray stale;
        // Reads with a zero timeout take only replies already queued, such as one that came in
        // after an earlier command timed out, so it is not taken for this command's reply; the cap
        // stops a device that keeps sending reports from looping for ever.
        for (int i = 0; i < MaxStaleReplies && transport.read(stale, replyLength, 0) > 0; ++i)
            qWarning() << "BridgeUSB discarded a late reply";
    }
    if (transport.write(request, -1) < 0) {
        qWarning() << "BridgeUSB writeCMDData write error !!!" << request.size();
        return QByteArray();
    }
    // A negative timeoutMs uses the bridge-wide timeout; a caller may pass a longer bound for slow
    // commands.
    return readLocked(transport, replyLength, timeoutMs < 0 ? replyTimeout() : timeoutMs);
}
