#pragma once

#include <QtGlobal>

// Where the primary stands with one accepted connection.
enum class ConnectionStage {
    AwaitInitLength = 0,
    AwaitInitBody = 1,
    AwaitMessageLength = 2,
    AwaitMessageBody = 3,
};

struct ConnectionRecord
{
    qint64 messageLength = 0;
    quint32 instanceId = 0;
    ConnectionStage stage = ConnectionStage::AwaitInitLength;
};
