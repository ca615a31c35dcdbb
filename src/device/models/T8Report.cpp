/*
 * Lays out the T8 report: byte 0 is the report id, which make leaves 0, and byte 1 a fixed marker.
 * Next come the code, the little-endian address and a 16-bit count, then the data. One shared
 * instance serves every caller.
 */
#include "T8Report.h"

#include <QtEndian>

const T8Report &T8Report::instance()
{
    // The function-local static is built once, and since C++11 its first construction is
    // thread-safe.
    static const T8Report frame;
    return frame;
}

QByteArray T8Report::make(quint32 code, quint32 address, quint32 count, const QByteArray &data) const
{
    QByteArray report(Size, '\0');
    report[1] = char(Marker);
    // Only the low byte of the code is sent, and only the low 16 bits of the count.
    report[CodeOffset] = char(code & 0xFF);
    qToLittleEndian<quint32>(address, report.data() + AddressOffset);
    qToLittleEndian<quint16>(quint16(count), report.data() + CountOffset);
    // The copy replaces exactly as many bytes as it inserts, so the report stays Size bytes long.
    report.replace(DataOffset, qMin(data.size(), MaxData), data.left(MaxData));
    return report;
}

quint32 T8Report::code(const QByteArray &report) const
{
    // A short report reads as code 0, and likewise as address 0 and count 0, so it matches no
    // nonzero value.
    return report.size() > CodeOffset ? quint8(report.at(CodeOffset)) : 0;
}

quint32 T8Report::address(const QByteArray &report)
{
    return report.size() >= AddressOffset + 4 ? qFromLittleEndian<quint32>(report.constData() + AddressOffset) : 0;
}

quint16 T8Report::count(const QByteArray &report)
{
    return report.size() >= CountOffset + 2 ? qFromLittleEndian<quint16>(report.constData() + CountOffset) : 0;
}

QByteArray T8Report::data(const QByteArray &report, int count) const
{
    count = qBound(0, count, MaxData);
    QByteArray bytes = report.mid(DataOffset, count);
    if (bytes.size() < count)
        bytes.append(QByteArray(count - bytes.size(), '\0'));
    return bytes;
}

bool T8Report::answers(const QByteArray &reply, const QByteArray &request, quint32 replyCode) const
{
    // The data bytes are not compared.
    return !reply.isEmpty() && !request.isEmpty() && reply.at(0) == request.at(0) && code(reply) == replyCode
        && address(reply) == address(request) && count(reply) == count(request);
}

QByteArray T8Report::eraseRegion(quint32 start, quint32 length)
{
    QByteArray region(8, '\0');
    qToLittleEndian<quint32>(start, region.data());
    qToLittleEndian<quint32>(length, region.data() + 4);
    // Example: start 0x08005000 and length 0x1000 give the data 00 50 00 08 00 10 00 00, sent with
    // address 0 and count 8.
    return instance().make(Erase, 0, 8, region);
}
