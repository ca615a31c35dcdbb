#pragma once

#include <QString>

// Sends one operator command to a running simulator and returns its answer.
class CommandClient
{
public:
    // False when the simulator could not be reached or did not answer in time.
    static bool send(const QString &simulatorName, const QString &command, QString *answer);
};
