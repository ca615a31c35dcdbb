#pragma once

#include "GuardWireFormat.h"
#include "InstanceProcess.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QString>

// A connection to a primary made by hand, to send it what a well-behaved instance never would.
class RawClient
{
public:
    explicit RawClient(const QString &guardName)
    {
        m_socket.connectToServer(guardName);
        m_socket.waitForConnected(InstanceProcess::HangLimitMs);
    }
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(InstanceProcess::HangLimitMs)) { }
    }
    // Reads count acknowledgement bytes; false when the primary closed the connection first.
    bool acknowledged(int count = 1)
    {
        while (m_socket.bytesAvailable() < count) {
            if (!m_socket.waitForReadyRead(InstanceProcess::HangLimitMs))
                return false;
        }
        return m_socket.read(count) == QByteArray(count, GuardWireFormat::Acknowledgement);
    }
    // Whether the primary drops the connection (before answering anything more).
    bool droppedWithoutAnswer()
    {
        if (m_socket.state() != QLocalSocket::UnconnectedState)
            m_socket.waitForDisconnected(InstanceProcess::HangLimitMs);
        return m_socket.state() == QLocalSocket::UnconnectedState && m_socket.bytesAvailable() == 0;
    }
    // Introduces itself as an instance that only sends messages.
    bool introduce(const QString &guardName)
    {
        const QByteArray body = GuardWireFormat::initBody(guardName, GuardWireFormat::MessageOnly, 0);
        send(GuardWireFormat::length(body.size()));
        if (!acknowledged())
            return false;
        send(body);
        return acknowledged();
    }

private:
    QLocalSocket m_socket;
};
