#pragma once

#include "GuardWireFormat.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

class QLocalSocket;

// An instance's connection to the primary: introduces this instance once, then carries
// messages. Blocking calls on the calling thread, each bounded by its time-out.
class PrimaryClient
{
public:
    explicit PrimaryClient(const QString &guardName);
    ~PrimaryClient();
    PrimaryClient(const PrimaryClient &) = delete;
    PrimaryClient &operator=(const PrimaryClient &) = delete;

    // Connects and introduces this instance; true at once when already connected.
    bool connectToPrimary(int timeout, GuardWireFormat::ConnectionType type, quint32 instanceNumber);
    // Sends one message over the connection made before; true when the primary took it.
    // waitForExit then waits, without limit, until the primary closes the connection.
    bool send(const QByteArray &message, int timeout, bool waitForExit);

private:
    // Writes a length or a frame and reads the primary's acknowledgement.
    bool exchange(const QByteArray &bytes, const QDeadlineTimer &deadline);

    QString m_guardName;
    QLocalSocket *m_socket = nullptr;
};
