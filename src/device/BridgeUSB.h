#pragma once

#include "HidTransport.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

class DeviceNotifier;

// The process-wide gateway to the adapters: device arrival/removal notifications and the one
// HID channel.
//
// Channel use from adapter models (any thread):
//  - exchange(request) sends one 65-byte command report and returns its 65-byte reply
//    (report id 0 restored in front) under the channel lock, so no other thread's report can
//    slip between a command and its reply. Use it for every command that has a reply.
//  - writeCMDData(report) alone for a command that has no reply (e.g. reboot).
//  - A model that needs several exchanges to stay together (nothing else on the channel in
//    between) holds a BridgeUSB::ChannelLock around them; the lock is recursive, so exchange()
//    inside it is fine.
//  - A reply that does not come within replyTimeout() (5000 ms by default) is a failed read:
//    exchange()/readCMDData() return an empty array and log a warning; they never hang.
//    Commands that legitimately take long on real flash (erasing several 128 KiB sectors)
//    pass a longer bound to exchange().
class BridgeUSB : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static constexpr int ReportSize = 65;
    static constexpr int DefaultReplyTimeoutMs = 5000;
    static constexpr int DefaultRetryDelayMs = 1000;

    // Keeps the channel to the calling thread for the holder's lifetime.
    class ChannelLock
    {
    public:
        explicit ChannelLock(BridgeUSB *bridge = BridgeUSB::instance());
        ~ChannelLock();
        ChannelLock(const ChannelLock &) = delete;
        ChannelLock &operator=(const ChannelLock &) = delete;

    private:
        BridgeUSB *m_bridge;
    };

    // The singleton, created on first use (from any thread) and never destroyed. Its HID
    // channel goes to hidapi, or to the simulator named by QUORVEX_SIMULATOR when that
    // variable is set; tests replace the transport with setTransport().
    static BridgeUSB *instance();

    // A bridge over the given transport (null: the default one). The notifier for device events
    // is created by registerDevice() unless one was given with setNotifier().
    explicit BridgeUSB(std::shared_ptr<HidTransport> transport = nullptr, QObject *parent = nullptr);
    ~BridgeUSB() override;

    // Starts device notifications for the main window and installs the native event filter.
    void registerDevice(quintptr window);
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

    // Opens the HID channel (closing any open one); one retry after retryDelay() ms, during
    // which the calling thread keeps processing its events.
    bool open(double vid, double pid, int interfaceNumber);

    // One reply report with the report-id byte restored, or empty on failure or time-out.
    QByteArray readCMDData(int length);
    // Sends one report (data[0] is the report id).
    bool writeCMDData(const QByteArray &data);
    // Sends request and reads its reply as one uninterrupted exchange. Replies left over from
    // an earlier timed-out command are discarded first. timeoutMs < 0 uses replyTimeout().
    QByteArray exchange(const QByteArray &request, int replyLength = ReportSize, int timeoutMs = -1);

    void setTransport(std::shared_ptr<HidTransport> transport);
    std::shared_ptr<HidTransport> transport() const;
    // Takes ownership; replaces the notifier registerDevice() would create.
    void setNotifier(DeviceNotifier *notifier);
    DeviceNotifier *notifier() const { return m_notifier; }

    void setReplyTimeout(int ms) { m_replyTimeoutMs.store(ms); }
    int replyTimeout() const { return m_replyTimeoutMs.load(); }
    void setRetryDelay(int ms) { m_retryDelayMs.store(ms); }
    int retryDelay() const { return m_retryDelayMs.load(); }

    // The default transport and notifier: the simulator link when QUORVEX_SIMULATOR is set,
    // otherwise hidapi and the platform's notifications.
    static std::shared_ptr<HidTransport> createDefaultTransport();
    static DeviceNotifier *createDefaultNotifier(QObject *parent);

signals:
    void connectedChanged(bool connected, double vid, double pid);

private:
    bool tryOpen(quint16 vid, quint16 pid, int interfaceNumber);
    QByteArray readLocked(HidTransport &transport, int length, int timeoutMs);

    mutable std::recursive_mutex m_channel;
    std::shared_ptr<HidTransport> m_transport;
    DeviceNotifier *m_notifier = nullptr;
    bool m_filterInstalled = false;
    std::atomic<int> m_replyTimeoutMs{DefaultReplyTimeoutMs};
    std::atomic<int> m_retryDelayMs{DefaultRetryDelayMs};
};
