#pragma once

#include <QByteArray>
#include <QString>

// Framing between the application and the adapter simulator over a local socket.
// A frame is one type byte, a little-endian 32-bit payload length and the payload.
//
// Application -> simulator:
//   Open  {u16 vid, u16 pid, i32 interface}   answered by OpenResult {u8 ok}
//   Close {}                                  answered by Closed {}
//   Write {report}                            answered by Written {i32 count}, then Input frames
//   Subscribe {}                              answered by Subscribed {}; Plug frames follow
//   Command {UTF-8 line}                      answered by CommandResult {UTF-8 text}
// Simulator -> application (unasked):
//   Input {64-byte report}   a report from the open adapter
//   Gone {}                  the open adapter was unplugged
//   Plug {u8 connected, u16 vid, u16 pid}
class SimulatorLinkProtocol
{
public:
    enum FrameType : char {
        Open = 'O',
        OpenResult = 'o',
        Close = 'C',
        Closed = 'c',
        Write = 'W',
        Written = 'w',
        Subscribe = 'N',
        Subscribed = 'n',
        Command = 'T',
        CommandResult = 't',
        Input = 'I',
        Gone = 'G',
        Plug = 'P'
    };

    struct Frame
    {
        char type = 0;
        QByteArray payload;
    };

    static constexpr int HeaderSize = 5;
    static constexpr int MaxPayload = 1 << 20;

    static QByteArray encode(char type, const QByteArray &payload = QByteArray());
    // Takes one complete frame off the front of buffer; false when none is complete yet.
    // A frame announcing more than MaxPayload bytes sets *broken.
    static bool takeFrame(QByteArray &buffer, Frame *frame, bool *broken);

    static QByteArray u16(quint16 value);
    static QByteArray i32(qint32 value);
    static quint16 readU16(const QByteArray &data, int offset);
    static qint32 readI32(const QByteArray &data, int offset);

    // The socket path for a simulator name, resolved as the simulator's local server does
    // (a name without a directory lives in the temporary folder).
    static QString socketPath(const QString &name);
};
