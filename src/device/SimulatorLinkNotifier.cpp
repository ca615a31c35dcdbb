/*
 * Turns a local-socket link to a simulator into device events. start() opens the socket; each
 * connect sends a Subscribe frame, and the incoming byte stream is split into frames, with Plug
 * frames becoming deviceChanged signals. Any disconnect or connection error arms a one-second
 * single-shot timer that calls connectToSimulator() again, so the link keeps retrying until the
 * simulator answers.
 */
#include "SimulatorLinkNotifier.h"

#include "SimulatorLinkProtocol.h"

#include <QDebug>
#include <QLocalSocket>

using Protocol = SimulatorLinkProtocol;

SimulatorLinkNotifier::SimulatorLinkNotifier(const QString &simulatorName, QObject *parent)
    : DeviceNotifier(parent), m_path(Protocol::socketPath(simulatorName))
{
    m_reconnect.setInterval(1000);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &SimulatorLinkNotifier::connectToSimulator);
}

SimulatorLinkNotifier::~SimulatorLinkNotifier()
{
    // The socket is a child and is destroyed after this destructor body; disconnecting first keeps
    // its final signals from reaching slots of a half-destroyed object.
    if (m_socket)
        m_socket->disconnect(this);
}

bool SimulatorLinkNotifier::start(quintptr window)
{
    Q_UNUSED(window);
    // A second start() keeps the existing socket; the window is ignored and the result is always
    // true, since a failed connection is retried rather than reported.
    if (m_socket)
        return true;
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &SimulatorLinkNotifier::onConnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &SimulatorLinkNotifier::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &SimulatorLinkNotifier::onDisconnected);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        // Restarts the timer only when the socket is idle and no retry is already pending, so
        // repeated errors never pile up retries.
        if (m_socket->state() == QLocalSocket::UnconnectedState && !m_reconnect.isActive())
            m_reconnect.start();
    });
    connectToSimulator();
    return true;
}

void SimulatorLinkNotifier::connectToSimulator()
{
    // Skips the call while a connection is already under way or established.
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        m_socket->connectToServer(m_path);
}

void SimulatorLinkNotifier::onConnected()
{
    // Clears bytes left from the previous connection so a partial frame cannot merge with the new
    // stream.
    m_buffer.clear();
    m_socket->write(Protocol::encode(Protocol::Subscribe));
    m_socket->flush();
}

void SimulatorLinkNotifier::onDisconnected()
{
    m_subscribed = false;
    qWarning() << "SimulatorLinkNotifier: the simulator went away";
    m_reconnect.start();
}

void SimulatorLinkNotifier::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    Protocol::Frame frame;
    bool broken = false;
    while (Protocol::takeFrame(m_buffer, &frame, &broken)) {
        if (frame.type == Protocol::Subscribed) {
            m_subscribed = true;
            qInfo() << "SimulatorLinkNotifier: listening to the simulator at" << m_path;
            emit subscribed();
            continue;
        }
        // Payload layout: byte 0 is the connected flag, bytes 1 to 2 the vendor id and 3 to 4 the
        // product id; shorter payloads and other frame types are skipped.
        if (frame.type != Protocol::Plug || frame.payload.size() < 5)
            continue;
        const bool connected = frame.payload.at(0) != 0;
        emit deviceChanged(connected, Protocol::readU16(frame.payload, 1), Protocol::readU16(frame.payload, 3));
    }
    if (broken) {
        qWarning() << "SimulatorLinkNotifier: malformed frame from the simulator";
        // Aborting drops the link; the disconnected handler then schedules a reconnect with a
        // fresh buffer.
        m_socket->abort();
    }
}
