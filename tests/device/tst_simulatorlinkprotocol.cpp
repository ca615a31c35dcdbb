/*
 * Tests the framing of the simulator link. encode builds a frame from a one-byte type and a
 * payload. takeFrame removes whole frames from the front of a buffer, leaves partial data for the
 * next read and flags a header it cannot accept. Each frame starts with the type byte and a 32-bit
 * little-endian length, five bytes in all, as the header and length rows show. The number helpers
 * write little-endian and read 0 when the bytes run out.
 */
#include "SimulatorLinkProtocol.h"

#include <QTest>

using Protocol = SimulatorLinkProtocol;

// Frames arrive in arbitrary pieces from a socket; a peer may also send nonsense.
class TestSimulatorLinkProtocol : public QObject
{
    Q_OBJECT
private slots:
    void takeFrame_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("types");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<int>("left");
        // A Write frame with a 65-byte payload and a Plug frame with a 5-byte payload; the rows
        // below cut and join them.
        const QByteArray write = Protocol::encode(Protocol::Write, QByteArray(65, '\x11'));
        const QByteArray plug = Protocol::encode(Protocol::Plug, QByteArray("\x01\x3a\x0e\x73\xb3", 5));
        QTest::newRow("one frame") << write << QByteArray("W") << false << 0;
        QTest::newRow("two frames back to back") << write + plug << QByteArray("WP") << false << 0;
        // A header alone, or part of one, stays in the buffer untouched and is not flagged as
        // broken.
        QTest::newRow("header only") << write.left(5) << QByteArray() << false << 5;
        QTest::newRow("half a header") << write.left(3) << QByteArray() << false << 3;
        // After the Plug frame is taken, the 20 bytes of the cut Write frame stay for the next
        // read.
        QTest::newRow("frame and a piece") << plug + write.left(20) << QByteArray("P") << false << 20;
        QTest::newRow("empty payload") << Protocol::encode(Protocol::Subscribe) << QByteArray("N") << false << 0;
        // A length of -1, or one above MaxPayload, sets the flag, and the bad header's 5 bytes are
        // not consumed.
        QTest::newRow("negative length") << QByteArray("W\xff\xff\xff\xff", 5) << QByteArray() << true << 5;
        QTest::newRow("length past the limit") << QByteArray("W") + Protocol::i32(Protocol::MaxPayload + 1)
                                                << QByteArray() << true << 5;
    }
    void takeFrame()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, types);
        QFETCH(bool, broken);
        QFETCH(int, left);
        QByteArray buffer = stream;
        QByteArray seen;
        Protocol::Frame frame;
        bool isBroken = false;
        // takeFrame returns false both when more data is needed and when the header is bad; only
        // the flag tells these apart.
        while (Protocol::takeFrame(buffer, &frame, &isBroken))
            seen.append(frame.type);
        QCOMPARE(seen, types);
        QCOMPARE(isBroken, broken);
        QCOMPARE(buffer.size(), left);
    }

    void payloadSurvivesTheTrip()
    {
        QByteArray report(65, '\0');
        // Each byte differs, from 255 down to 191, so any shift or lost byte shows in the
        // comparison.
        for (int i = 0; i < report.size(); ++i)
            report[i] = char(255 - i);
        QByteArray buffer = Protocol::encode(Protocol::Input, report);
        Protocol::Frame frame;
        bool broken = false;
        QVERIFY(Protocol::takeFrame(buffer, &frame, &broken));
        QCOMPARE(frame.payload, report);
    }

    void numbersAreLittleEndian_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("interface -1") << -1;
        QTest::newRow("zero") << 0;
        QTest::newRow("large") << 0x12345678;
    }
    void numbersAreLittleEndian()
    {
        QFETCH(int, value);
        const QByteArray bytes = Protocol::i32(value);
        // Low byte first: 0x12345678 starts with 0x78, and -1 starts with 0xFF.
        QCOMPARE(quint8(bytes.at(0)), quint8(value & 0xFF));
        QCOMPARE(Protocol::readI32(bytes, 0), value);
        QCOMPARE(Protocol::readU16(Protocol::u16(0xB373), 0), quint16(0xB373));
        // Reading past the end gives 0 rather than garbage.
        QCOMPARE(Protocol::readI32(bytes, 1), 0);
        QCOMPARE(Protocol::readU16(QByteArray(1, '\x01'), 0), quint16(0));
    }
};

QTEST_MAIN(TestSimulatorLinkProtocol)
#include "tst_simulatorlinkprotocol.moc"
