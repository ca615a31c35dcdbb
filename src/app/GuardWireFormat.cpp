/*
 * Encodes and decodes the socket frames. Every value passes through one stream setup, so the
 * sender and the primary agree on the encoding. The init body carries a CRC, and parseInitBody
 * checks it before it accepts the body.
 */
#include "GuardWireFormat.h"

#include <QDataStream>
#include <QIODevice>

namespace {

QDataStream &prepared(QDataStream &stream)
{
    // A fixed stream version and byte order keep the encoding identical on either end.
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

quint16 checksum(const QByteArray &bytes, int size)
{
    return qChecksum(bytes.constData(), uint(size), Qt::ChecksumIso3309);
}

} // namespace

QByteArray GuardWireFormat::length(qint64 length)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepared(stream) << length;
    return bytes;
}

qint64 GuardWireFormat::readLength(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    qint64 length = 0;
    prepared(stream) >> length;
    return length;
}

QByteArray GuardWireFormat::initBody(const QString &guardName, ConnectionType type, quint32 instanceNumber)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    prepared(stream) << guardName.toLatin1() << qint8(type) << qint32(instanceNumber);
    // Written after the fields, so it covers exactly the bytes already in body; a 44-character
    // name gives 4+44+1+4+2 = 55 bytes.
    stream << checksum(body, body.size());
    return body;
}

bool GuardWireFormat::parseInitBody(const QByteArray &body, InitBody *parsed)
{
    // Also keeps size - 2 below from going negative.
    if (body.size() < 2)
        return false;
    QDataStream stream(body);
    InitBody fields;
    quint16 stored = 0;
    prepared(stream) >> fields.name >> fields.type >> fields.instanceNumber >> stored;
    // Ok rejects a body that was cut short; atEnd rejects trailing bytes.
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return false;
    if (stored != checksum(body, body.size() - 2))
        return false;
    *parsed = fields;
    return true;
}

bool GuardWireFormat::nameMatches(const QByteArray &received, const QString &guardName)
{
    const int end = received.indexOf('\0');
    return QString::fromLatin1(end < 0 ? received : received.left(end)) == guardName;
}
