#pragma once

#include <QByteArray>
#include <QtGlobal>

// The 65-byte command report of the K3 bootloader (report id, command, address, length,
// 52-byte payload; little-endian), used for requests and replies alike.
class K3Report
{
public:
    enum Code : quint32 {
        Erase = 0x55,
        Read = 0x56,
        Write = 0x57,
        DataReply = 0x58,
        EraseReply = 0x59,
        RunStatus = 0x5D,
        Reboot = 0x61
    };
    static constexpr int Size = 65;
    static constexpr int PayloadOffset = 13;
    static constexpr int MaxPayload = 52;

    // A request; payload bytes past MaxPayload are dropped, unused ones are 0.
    static QByteArray make(quint32 command, quint32 address, quint32 length,
                           const QByteArray &payload = QByteArray());

    // Fields of a report (a short report reads as zero-filled).
    static quint8 reportId(const QByteArray &report);
    static quint32 command(const QByteArray &report);
    static quint32 address(const QByteArray &report);
    static quint32 length(const QByteArray &report);
    static QByteArray payload(const QByteArray &report, int count = MaxPayload);

    // Whether reply answers request with the given reply code: same report id, address and length.
    static bool answers(const QByteArray &reply, const QByteArray &request, quint32 replyCode);

private:
    static quint32 field(const QByteArray &report, int offset);
};
