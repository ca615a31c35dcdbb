/*
 * Sends one command frame to a simulator's local socket and waits for the matching result frame.
 * Reply bytes are buffered and cut into frames as they arrive, and frames of any other type are
 * skipped. A broken stream, or ten seconds without a result, ends the wait with an error answer.
 */
#include "CommandClient.h"

#include "SimulatorLinkProtocol.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

bool CommandClient::send(const QString &simulatorName, const QString &command, QString *answer)
{
    QLocalSocket socket;
    socket.connectToServer(SimulatorLinkProtocol::socketPath(simulatorName));
    if (!socket.waitForConnected(3000)) {
        *answer = QStringLiteral("error: no simulator at %1").arg(simulatorName);
        return false;
    }
    socket.write(SimulatorLinkProtocol::encode(SimulatorLinkProtocol::Command, command.toUtf8()));
    socket.flush();
    QByteArray buffer;
    QDeadlineTimer deadline(10000);
    // Each wait gets only the time left on the overall deadline, so several partial reads still
    // finish within ten seconds.
    while (!deadline.hasExpired() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
        buffer.append(socket.readAll());
        SimulatorLinkProtocol::Frame frame;
        bool broken = false;
        while (SimulatorLinkProtocol::takeFrame(buffer, &frame, &broken)) {
            if (frame.type == SimulatorLinkProtocol::CommandResult) {
                *answer = QString::fromUtf8(frame.payload);
                return true;
            }
        }
        if (broken)
            break;
    }
    *answer = QStringLiteral("error: the simulator did not answer");
    return false;
}
