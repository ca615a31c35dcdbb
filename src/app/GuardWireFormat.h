#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What instances say to the primary over the local socket. Every frame is an 8-byte
// big-endian length followed by that many bytes; the primary answers each length and each
// frame with one acknowledgement byte. The first frame of a connection introduces the
// sender (init body); later frames are messages.
class GuardWireFormat
{
public:
    enum ConnectionType : qint8 {
        NewLaunch = 1,       // a launch that will exit
        SecondaryLaunch = 2, // a launch that runs on as a secondary instance
        MessageOnly = 3,     // a connection made to send messages
    };

    struct InitBody
    {
        QByteArray name;
        qint8 type = 0;
        qint32 instanceNumber = 0;
    };

    static constexpr char Acknowledgement = 0x0A;
    static constexpr int LengthSize = 8;
    // A peer announcing more than this is not one of ours: the connection is dropped.
    static constexpr qint64 MaxInitBodyLength = 1024;
    static constexpr qint64 MaxMessageLength = 16 * 1024 * 1024;

    static QByteArray length(qint64 length);
    // Reads the LengthSize bytes at the start of bytes.
    static qint64 readLength(const QByteArray &bytes);

    // Name (uint32 length and Latin-1 bytes), type (int8), instance number (int32) and the
    // CRC-16 of all that (uint16), big-endian.
    static QByteArray initBody(const QString &guardName, ConnectionType type, quint32 instanceNumber);
    // False when the body is cut short, has bytes left over or its checksum does not match.
    static bool parseInitBody(const QByteArray &body, InitBody *parsed);
    // Whether a received name, up to its first NUL byte, is guardName.
    static bool nameMatches(const QByteArray &received, const QString &guardName);
};
