/*
 * Builds and parses the frames of the simulator link. encode puts the type byte and a
 * little-endian length in front of a payload. takeFrame takes complete frames off the front of a
 * receive buffer that the caller keeps appending to. The u16/i32 helpers write and read
 * little-endian payload fields, and socketPath turns a simulator name into a local socket path.
 */
#include "SimulatorLinkProtocol.h"

#include <QDir>

QByteArray SimulatorLinkProtocol::encode(char type, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(HeaderSize + payload.size());
    frame.append(type);
    frame.append(i32(payload.size()));
    frame.append(payload);
    return frame;
}

bool SimulatorLinkProtocol::takeFrame(QByteArray &buffer, Frame *frame, bool *broken)
{
    *broken = false;
    if (buffer.size() < HeaderSize)
        return false;
    // The length sits at bytes 1 to 4. A negative or oversized value means the stream can no
    // longer be framed, so *broken is set instead of waiting for more bytes.
    const qint32 length = readI32(buffer, 1);
    if (length < 0 || length > MaxPayload) {
        *broken = true;
        return false;
    }
    // For an incomplete frame the buffer is left untouched so a later chunk can complete it; e.g.
    // a header announcing 10 bytes needs 15 bytes in the buffer.
    if (buffer.size() < HeaderSize + length)
        return false;
    frame->type = buffer.at(0);
    frame->payload = buffer.mid(HeaderSize, length);
    buffer.remove(0, HeaderSize + length);
    return true;
}

QByteArray SimulatorLinkProtocol::u16(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value & 0xFF);
    bytes[1] = char(value >> 8);
    return bytes;
}

QByteArray SimulatorLinkProtocol::i32(qint32 value)
{
    // Converting to unsigned first keeps the shifts well-defined for negative values; -1 is
    // written as FF FF FF FF.
    const quint32 v = quint32(value);
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((v >> (8 * i)) & 0xFF);
    return bytes;
}

quint16 SimulatorLinkProtocol::readU16(const QByteArray &data, int offset)
{
    // An out-of-range read yields 0 instead of failing, so a short payload reads as zeros.
    if (offset < 0 || offset + 2 > data.size())
        return 0;
    return quint16(quint8(data.at(offset)) | (quint8(data.at(offset + 1)) << 8));
}

qint32 SimulatorLinkProtocol::readI32(const QByteArray &data, int offset)
{
    if (offset < 0 || offset + 4 > data.size())
        return 0;
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(data.at(offset + i))) << (8 * i);
    return qint32(v);
}

QString SimulatorLinkProtocol::socketPath(const QString &name)
{
    // An absolute path is used as it is.
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}
