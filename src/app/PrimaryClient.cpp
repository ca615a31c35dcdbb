/*
 * Client side of the guard protocol. connectToPrimary retries within one deadline, then sends the
 * init length and body. send then passes one message as a length frame followed by a body frame.
 * Each frame goes through exchange, which blocks until the primary's single acknowledgement byte
 * arrives. So a call succeeds only once the primary has read the frame.
 */
#include "PrimaryClient.h"

#include "GuardPause.h"

#include <QLocalSocket>

namespace {

// Milliseconds left, never negative: a negative wait would be a wait without end.
int left(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

PrimaryClient::PrimaryClient(const QString &guardName)
    : m_guardName(guardName)
{
}

PrimaryClient::~PrimaryClient()
{
    if (m_socket)
        m_socket->close();
    delete m_socket;
}

bool PrimaryClient::connectToPrimary(int timeout, GuardWireFormat::ConnectionType type, quint32 instanceNumber)
{
    // A negative time-out counts as 0: one connection attempt, after which every wait returns at
    // once.
    const QDeadlineTimer deadline(qMax(0, timeout));
    if (!m_socket)
        m_socket = new QLocalSocket;
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;

    for (;;) {
        // Each attempt starts with a random pause, so launches racing for the server do not retry
        // in step.
        GuardPause::randomPause();
        if (m_socket->state() != QLocalSocket::ConnectingState)
            m_socket->connectToServer(m_guardName, QIODevice::ReadWrite);
        if (m_socket->state() == QLocalSocket::ConnectingState)
            m_socket->waitForConnected(left(deadline));
        if (m_socket->state() == QLocalSocket::ConnectedState)
            break;
        if (deadline.hasExpired())
            return false;
    }

    const QByteArray body = GuardWireFormat::initBody(m_guardName, type, instanceNumber);
    // The length and the body share whatever time the connection left.
    return exchange(GuardWireFormat::length(body.size()), deadline) && exchange(body, deadline);
}

bool PrimaryClient::send(const QByteArray &message, int timeout, bool waitForExit)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    // The primary refuses longer messages and drops the connection.
    if (message.size() > GuardWireFormat::MaxMessageLength)
        return false;
    const QDeadlineTimer deadline(qMax(0, timeout));
    if (!exchange(GuardWireFormat::length(message.size()), deadline))
        return false;
    const bool delivered = exchange(message, deadline);
    // Runs whether or not the body was acknowledged, as long as the length was.
    if (waitForExit && m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->waitForDisconnected(-1);
    return delivered;
}

bool PrimaryClient::exchange(const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    // An empty frame writes nothing but still waits for its acknowledgement.
    if (!bytes.isEmpty() && m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    // The acknowledgement may already be here: an empty frame is answered with its length.
    if (m_socket->bytesAvailable() < 1 && !m_socket->waitForReadyRead(left(deadline)))
        return false;
    char answer = 0;
    return m_socket->getChar(&answer) && answer == GuardWireFormat::Acknowledgement;
}
