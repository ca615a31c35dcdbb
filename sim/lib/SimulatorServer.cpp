/*
 * Serves a VirtualBus over local sockets. Each client connection has a byte buffer, a transport
 * created on its first Open, and a subscription flag. Incoming bytes are cut into
 * SimulatorLinkProtocol frames. Open, close, write, subscribe and command frames each get one
 * answer frame, and a write's answer is followed by any input reports its adapter queued. Bus plug
 * and unplug signals arrive queued on this thread. On an unplug, links on that adapter get their
 * leftover inputs and a Gone frame, then the event is broadcast to subscribers. Transport faults
 * are applied to every open link, or held pending for the next transport created.
 */
#include "SimulatorServer.h"

#include "SimulatedHidTransport.h"
#include "SimulatorLinkProtocol.h"
#include "VirtualBus.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

using Protocol = SimulatorLinkProtocol;

struct SimulatorServer::Connection
{
    QLocalSocket *socket = nullptr;
    // Holds bytes that do not yet form a complete frame.
    QByteArray buffer;
    // Kept across Close and reopen, so fault settings and the write count carry over.
    std::unique_ptr<SimulatedHidTransport> transport;
    bool subscribed = false;
};

SimulatorServer::SimulatorServer(VirtualBus *bus, QObject *parent)
    : QObject(parent), m_bus(bus), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &SimulatorServer::onNewConnection);
    // Queued: an unplug caused by a link's own write is announced after that write's answer.
    connect(bus, &VirtualBus::plugged, this, &SimulatorServer::onPlugged, Qt::QueuedConnection);
    connect(bus, &VirtualBus::unplugged, this, &SimulatorServer::onUnplugged, Qt::QueuedConnection);
}

SimulatorServer::~SimulatorServer()
{
    for (Connection *connection : qAsConst(m_connections)) {
        // Disconnecting first stops the socket's signals from reaching lambdas that hold a
        // Connection about to be freed.
        connection->socket->disconnect(this);
        delete connection;
    }
}

bool SimulatorServer::listen(const QString &name)
{
    QLocalServer::removeServer(name);
    // Restricts the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    return m_server->listen(name);
}

QString SimulatorServer::fullServerName() const
{
    return m_server->fullServerName();
}

QString SimulatorServer::errorString() const
{
    return m_server->errorString();
}

void SimulatorServer::setCommandHandler(CommandHandler handler)
{
    m_commandHandler = std::move(handler);
}

std::unique_ptr<SimulatedHidTransport> SimulatorServer::newTransport()
{
    auto transport = std::make_unique<SimulatedHidTransport>(m_bus);
    transport->setReportDelayUs(m_reportDelayUs);
    // Pending drop and vanish faults go only to the first transport created; later ones start
    // without them. The delay is applied to every new transport.
    if (m_pendingDrop != 0)
        transport->setDropReplies(m_pendingDrop);
    if (m_pendingVanish > 0)
        transport->setVanishAfter(m_pendingVanish);
    m_pendingDrop = 0;
    m_pendingVanish = -1;
    return transport;
}

void SimulatorServer::applyToLinks(const std::function<void(SimulatedHidTransport &)> &change, bool *applied)
{
    *applied = false;
    // Connections that have not sent Open yet have no transport and are skipped.
    for (Connection *connection : qAsConst(m_connections)) {
        if (connection->transport) {
            change(*connection->transport);
            *applied = true;
        }
    }
}

void SimulatorServer::setDropReplies(int count)
{
    bool applied;
    applyToLinks([count](SimulatedHidTransport &t) { t.setDropReplies(count); }, &applied);
    // A fault that reached a live link clears any pending one; otherwise the fault waits for the
    // next link.
    m_pendingDrop = applied ? 0 : count;
}

void SimulatorServer::setVanishAfter(int count)
{
    bool applied;
    applyToLinks([count](SimulatedHidTransport &t) { t.setVanishAfter(count); }, &applied);
    m_pendingVanish = applied ? -1 : count;
}

void SimulatorServer::setReportDelayUs(int microseconds)
{
    bool applied;
    m_reportDelayUs = qMax(0, microseconds);
    // The lambda reads the clamped member, so links get the same value that new links will.
    applyToLinks([this](SimulatedHidTransport &t) { t.setReportDelayUs(m_reportDelayUs); }, &applied);
}

void SimulatorServer::clearFaults()
{
    bool applied;
    // Pending faults and the stored delay are cleared whether or not any link existed.
    applyToLinks([](SimulatedHidTransport &t) { t.clearFaults(); }, &applied);
    m_pendingDrop = 0;
    m_pendingVanish = -1;
    m_reportDelayUs = 0;
}

int SimulatorServer::subscriberCount() const
{
    int count = 0;
    for (const Connection *connection : m_connections)
        count += connection->subscribed ? 1 : 0;
    return count;
}

void SimulatorServer::onNewConnection()
{
    // One newConnection signal can announce several sockets, so all pending ones are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        m_connections.append(connection);
        connect(socket, &QLocalSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
        connect(socket, &QLocalSocket::disconnected, this, [this, connection] { onDisconnected(connection); });
    }
}

void SimulatorServer::onDisconnected(Connection *connection)
{
    // The socket is deleted later because this runs inside its own disconnected signal.
    m_connections.removeOne(connection);
    connection->socket->disconnect(this);
    connection->socket->deleteLater();
    delete connection;
}

void SimulatorServer::onReadyRead(Connection *connection)
{
    connection->buffer.append(connection->socket->readAll());
    Protocol::Frame frame;
    bool broken = false;
    // takeFrame consumes complete frames from the front of the buffer, leaving a partial tail for
    // the next readyRead. Frames before a malformed one are still handled.
    while (Protocol::takeFrame(connection->buffer, &frame, &broken))
        handleFrame(connection, frame.type, frame.payload);
    if (broken) {
        qWarning() << "SimulatorServer: malformed frame; dropping the connection";
        connection->socket->abort();
    }
}

void SimulatorServer::handleFrame(Connection *connection, char type, const QByteArray &payload)
{
    QLocalSocket *socket = connection->socket;
    switch (type) {
    case Protocol::Open: {
        if (!connection->transport)
            connection->transport = newTransport();
        // The payload carries the vendor id (u16) at 0, the product id (u16) at 2 and the
        // interface (i32) at 4. A shorter payload fails the open but still creates the transport.
        const bool ok = payload.size() >= 8
            && connection->transport->open(Protocol::readU16(payload, 0), Protocol::readU16(payload, 2),
                                           Protocol::readI32(payload, 4));
        socket->write(Protocol::encode(Protocol::OpenResult, QByteArray(1, ok ? 1 : 0)));
        break;
    }
    case Protocol::Close:
        if (connection->transport)
            connection->transport->close();
        socket->write(Protocol::encode(Protocol::Closed));
        break;
    case Protocol::Write: {
        // The answer is -1 when no Open has come yet; a length of -1 writes the whole payload.
        const int count = connection->transport ? connection->transport->write(payload, -1) : -1;
        socket->write(Protocol::encode(Protocol::Written, Protocol::i32(count)));
        // Replies queued during write follow the Written frame at once, so the client always sees
        // Written before those inputs.
        sendInputs(connection);
        break;
    }
    case Protocol::Subscribe:
        connection->subscribed = true;
        socket->write(Protocol::encode(Protocol::Subscribed));
        emit subscriberAdded();
        break;
    case Protocol::Command: {
        const QString line = QString::fromUtf8(payload);
        const QString answer = m_commandHandler ? m_commandHandler(line) : QStringLiteral("error: no command handler");
        socket->write(Protocol::encode(Protocol::CommandResult, answer.toUtf8()));
        break;
    }
    default:
        qWarning() << "SimulatorServer: unknown frame type" << int(type);
        break;
    }
    // Flushes after every frame, unknown types included.
    socket->flush();
}

void SimulatorServer::sendInputs(Connection *connection)
{
    if (!connection->transport)
        return;
    QByteArray report;
    // A zero timeout makes read a poll: it stops at 0 when the queue is empty or at -1 when the
    // adapter is gone. Each report is cut to 64 bytes.
    while (connection->transport->read(report, 64, 0) > 0)
        connection->socket->write(Protocol::encode(Protocol::Input, report));
}

void SimulatorServer::broadcastPlug(bool connected, double vid, double pid)
{
    // The payload is five bytes: a connected flag followed by the vendor id and product id.
    const QByteArray payload = QByteArray(1, connected ? 1 : 0) + Protocol::u16(quint16(vid)) + Protocol::u16(quint16(pid));
    for (Connection *connection : qAsConst(m_connections)) {
        if (connection->subscribed) {
            connection->socket->write(Protocol::encode(Protocol::Plug, payload));
            connection->socket->flush();
        }
    }
}

void SimulatorServer::onPlugged(quint64 id, double vid, double pid)
{
    Q_UNUSED(id);
    broadcastPlug(true, vid, pid);
}

void SimulatorServer::onUnplugged(quint64 id, double vid, double pid)
{
    // Thanks to the queued connection, a link whose own write caused the unplug has already
    // received its Written answer. Its remaining inputs go out before Gone.
    for (Connection *connection : qAsConst(m_connections)) {
        if (connection->transport && connection->transport->adapterId() == id) {
            sendInputs(connection);
            connection->socket->write(Protocol::encode(Protocol::Gone));
            connection->socket->flush();
        }
    }
    broadcastPlug(false, vid, pid);
}
