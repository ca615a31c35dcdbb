#pragma once

#include "FlashBootloader.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

// Command reports as the host writes them to a simulated bootloader, and the fields of its replies.
class BootloaderReport
{
public:
    // 65 bytes: report id 0, command, address, length, payload.
    static QByteArray request(quint32 command, quint32 address, quint32 length, const QByteArray &payload = QByteArray())
    {
        QByteArray report(65, '\0');
        qToLittleEndian<quint32>(command, report.data() + 1);
        qToLittleEndian<quint32>(address, report.data() + 5);
        qToLittleEndian<quint32>(length, report.data() + 9);
        report.replace(13, payload.size(), payload);
        return report;
    }

    // A 32-bit field of a reply (replies carry no report id: command at 0, address 4, length 8).
    static quint32 field(const QByteArray &reply, int offset)
    {
        return qFromLittleEndian<quint32>(reply.constData() + offset);
    }

    // The one reply to a report; empty when there is none or more than one.
    static QByteArray answer(FlashBootloader &adapter, const QByteArray &report)
    {
        const QList<QByteArray> replies = adapter.handleOutputReport(report);
        return replies.size() == 1 ? replies.first() : QByteArray();
    }

    // The command field of the one reply to a report; 0 when there is none.
    static quint32 replyCode(FlashBootloader &adapter, const QByteArray &report)
    {
        const QByteArray reply = answer(adapter, report);
        return reply.size() >= 4 ? field(reply, 0) : 0;
    }
};
