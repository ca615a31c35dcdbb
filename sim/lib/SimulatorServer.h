#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class SimulatedHidTransport;
class VirtualBus;

// Serves a VirtualBus to applications over a local socket (see SimulatorLinkProtocol): HID
// traffic to the adapters, plug/unplug events, and text commands for the operator. Lives on
// one thread; the bus may be changed from any thread.
class SimulatorServer : public QObject
{
    Q_OBJECT
public:
    using CommandHandler = std::function<QString(const QString &line)>;

    explicit SimulatorServer(VirtualBus *bus, QObject *parent = nullptr);
    ~SimulatorServer() override;

    // Listens on name (a path, or a name in the temporary folder); a stale socket file of a
    // simulator that died is removed first.
    bool listen(const QString &name);
    QString fullServerName() const;
    QString errorString() const;

    void setCommandHandler(CommandHandler handler);

    // Transport faults for the applications' HID links; applied to the links open now, or to
    // the next one when none is.
    void setDropReplies(int count);
    void setVanishAfter(int count);
    void setReportDelayUs(int microseconds);
    void clearFaults();

    int subscriberCount() const;

signals:
    void subscriberAdded();

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(Connection *connection);
    void onDisconnected(Connection *connection);
    void handleFrame(Connection *connection, char type, const QByteArray &payload);
    void sendInputs(Connection *connection);
    void onPlugged(quint64 id, double vid, double pid);
    void onUnplugged(quint64 id, double vid, double pid);
    void broadcastPlug(bool connected, double vid, double pid);
    void applyToLinks(const std::function<void(SimulatedHidTransport &)> &change, bool *applied);
    std::unique_ptr<SimulatedHidTransport> newTransport();

    VirtualBus *m_bus;
    QLocalServer *m_server;
    QList<Connection *> m_connections;
    CommandHandler m_commandHandler;
    int m_pendingDrop = 0;
    int m_pendingVanish = -1;
    int m_reportDelayUs = 0;
};
