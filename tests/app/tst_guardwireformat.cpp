/*
 * Checks the introduction body and the length prefix against hex worked out by hand. It also
 * checks that parseInitBody refuses bodies that are cut short, padded, altered or oversized, and
 * that nameMatches compares a received name only up to its first NUL. Each check builds bytes with
 * the GuardWireFormat helpers and reads them back with the matching parser, so both directions are
 * tested together.
 */
#include "GuardWireFormat.h"

#include <QTest>

// The bytes instances exchange with the primary. Expected bytes were worked out by hand
// (big-endian fields, CRC-16/X.25 of the body).
class TestGuardWireFormat : public QObject
{
    Q_OBJECT

private slots:
    void initBodyBytes();
    void lengthBytes_data();
    void lengthBytes();
    void parseRejectsDamagedBodies_data();
    void parseRejectsDamagedBodies();
    void nameComparedUpToFirstNul_data();
    void nameComparedUpToFirstNul();
};

void TestGuardWireFormat::initBodyBytes()
{
    const QByteArray body = GuardWireFormat::initBody("ABC", GuardWireFormat::NewLaunch, 7);
    // Read field by field: 00000003 is the big-endian name length, 414243 is "ABC", 01 is the type
    // byte, 00000007 is the instance number and d37d is the checksum, 14 bytes in all.
    QCOMPARE(body.toHex(), QByteArray("000000034142430100000007d37d"));

    GuardWireFormat::InitBody parsed;
    QVERIFY(GuardWireFormat::parseInitBody(body, &parsed));
    QCOMPARE(parsed.name, QByteArray("ABC"));
    QCOMPARE(parsed.type, qint8(GuardWireFormat::NewLaunch));
    QCOMPARE(parsed.instanceNumber, 7);
}

void TestGuardWireFormat::lengthBytes_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("small") << qint64(55) << QByteArray("0000000000000037");
    // 2^62 puts 0x40 in the first byte, which shows that the most significant byte goes first.
    QTest::newRow("2^62") << (qint64(1) << 62) << QByteArray("4000000000000000");
    // -1 comes back as eight 0xff bytes and reads back as -1, so negative lengths are carried as
    // they are rather than clamped.
    QTest::newRow("negative") << qint64(-1) << QByteArray("ffffffffffffffff");
}

void TestGuardWireFormat::lengthBytes()
{
    QFETCH(qint64, length);
    QFETCH(QByteArray, hex);
    QCOMPARE(GuardWireFormat::length(length).toHex(), hex);
    QCOMPARE(GuardWireFormat::readLength(QByteArray::fromHex(hex)), length);
}

void TestGuardWireFormat::parseRejectsDamagedBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");

    const QByteArray good = QByteArray::fromHex("000000034142430100000007d37d");
    QByteArray wrongChecksum = good;
    // Flipping the low bit of the last checksum byte leaves every field intact, so only the
    // checksum test can refuse this body.
    wrongChecksum[good.size() - 1] = char(good.at(good.size() - 1) ^ 0x01);
    QByteArray wrongName = good;
    // Offset 5 is the second name byte ('B' becomes 'X'). The lengths still agree but the old
    // checksum no longer fits.
    wrongName[5] = 'X';

    QTest::newRow("intact") << good << true;
    QTest::newRow("checksum changed") << wrongChecksum << false;
    QTest::newRow("name changed, checksum kept") << wrongName << false;
    QTest::newRow("last byte missing") << good.left(good.size() - 1) << false;
    // One trailing byte is enough to refuse the body: it must end exactly after the checksum.
    QTest::newRow("byte left over") << good + QByteArray(1, '\0') << false;
    // The body announces 0x7fffffff name bytes but is only eight bytes long, so the parser must
    // notice the overrun.
    QTest::newRow("name length beyond the body") << QByteArray::fromHex("7fffffff41424301") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestGuardWireFormat::parseRejectsDamagedBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    GuardWireFormat::InitBody parsed;
    QCOMPARE(GuardWireFormat::parseInitBody(body, &parsed), accepted);
}

void TestGuardWireFormat::nameComparedUpToFirstNul_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same") << QByteArray("Q_z=") << true;
    // The size 9 keeps the embedded NUL and "junk" in the array; a bare literal would stop at the
    // NUL.
    QTest::newRow("NUL and rest ignored") << QByteArray("Q_z=\0junk", 9) << true;
    QTest::newRow("longer") << QByteArray("Q_z==") << false;
    QTest::newRow("shorter") << QByteArray("Q_z") << false;
    // The NUL at index 2 ends the name after "Q_", which is shorter than the expected name, so the
    // bytes after it cannot make it match.
    QTest::newRow("cut by NUL") << QByteArray("Q_\0=", 4) << false;
}

void TestGuardWireFormat::nameComparedUpToFirstNul()
{
    QFETCH(QByteArray, received);
    QFETCH(bool, matches);
    QCOMPARE(GuardWireFormat::nameMatches(received, "Q_z="), matches);
}

QTEST_APPLESS_MAIN(TestGuardWireFormat)

#include "tst_guardwireformat.moc"
