/*
 * Packs and unpacks the K3 report: byte 0 is the report id (left 0 by make), then little-endian
 * command at 1, address at 5, length at 9, and payload from 13. Each reader tolerates short input.
 */
#include "K3Report.h"

#include <QtEndian>

QByteArray K3Report::make(quint32 command, quint32 address, quint32 length, const QByteArray &payload)
{
    QByteArray report(Size, '\0');
    qToLittleEndian<quint32>(command, report.data() + 1);
    qToLittleEndian<quint32>(address, report.data() + 5);
    qToLittleEndian<quint32>(length, report.data() + 9);
    // A 60-byte payload keeps only its first 52 bytes; the report stays 65 bytes either way.
    report.replace(PayloadOffset, qMin(payload.size(), MaxPayload), payload.left(MaxPayload));
    return report;
}

quint32 K3Report::field(const QByteArray &report, int offset)
{
    if (report.size() < offset + 4)
        return 0;
    return qFromLittleEndian<quint32>(report.constData() + offset);
}

quint8 K3Report::reportId(const QByteArray &report)
{
    return report.isEmpty() ? 0 : quint8(report.at(0));
}

quint32 K3Report::command(const QByteArray &report)
{
    return field(report, 1);
}

quint32 K3Report::address(const QByteArray &report)
{
    return field(report, 5);
}

quint32 K3Report::length(const QByteArray &report)
{
    return field(report, 9);
}

QByteArray K3Report::payload(const QByteArray &report, int count)
{
    // count is clamped to 0..52, and a reply shorter than 13 + count is padded with zeros, so the
    // caller always gets count bytes.
    count = qBound(0, count, MaxPayload);
    QByteArray bytes = report.mid(PayloadOffset, count);
    if (bytes.size() < count)
        bytes.append(QByteArray(count - bytes.size(), '\0'));
    return bytes;
}

bool K3Report::answers(const QByteArray &reply, const QByteArray &request, quint32 replyCode)
{
    return command(reply) == replyCode && address(reply) == address(request)
        && length(reply) == length(request) && reportId(reply) == reportId(request);
}
