#pragma once

#include "DeviceNotifier.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

class QLocalSocket;

// Plug and unplug events from a running adapter simulator (see SimulatorLinkProtocol), read
// on the GUI thread. Reconnects every second while the simulator is not reachable.
class SimulatorLinkNotifier : public DeviceNotifier
{
    Q_OBJECT
public:
    explicit SimulatorLinkNotifier(const QString &simulatorName, QObject *parent = nullptr);
    ~SimulatorLinkNotifier() override;

    bool start(quintptr window) override;
    bool isSubscribed() const { return m_subscribed; }

signals:
    // The simulator confirmed the subscription: later plug events will arrive.
    void subscribed();

private:
    void connectToSimulator();
    void onConnected();
    void onReadyRead();
    void onDisconnected();

    const QString m_path;
    QLocalSocket *m_socket = nullptr;
    QTimer m_reconnect;
    QByteArray m_buffer;
    bool m_subscribed = false;
};
