/*
 * Checks InstanceBlock's layout over a buffer owned by the caller: the running flag at byte 0, the
 * secondary count at 4, the process id at 8, a NUL-terminated UTF-8 user from 16, and a 16-bit
 * checksum at 144 that covers bytes 0..143. Expected checksums were worked out by hand. The tests
 * also check that long user names are cut at a character boundary and that a user field with no
 * NUL is read only within the field. Finally they check that changing any covered byte or the
 * checksum makes the block inconsistent, while the trailing padding is outside the check.
 */
#include "InstanceBlock.h"

#include <QByteArray>
#include <QTest>
#include <QtEndian>

// The shared memory block's layout, read back byte by byte; checksums worked out by hand
// (CRC-16/X.25 of the first 144 bytes, little-endian machine).
class TestInstanceBlock : public QObject
{
    Q_OBJECT

private slots:
    void layoutOfRecordedPrimary();
    void clearingKeepsSecondaryCount();
    void userNameCutAtCharacter_data();
    void userNameCutAtCharacter();
    void userFieldWithoutNulStaysInside();
    void anyChangedByteIsNoticed_data();
    void anyChangedByteIsNoticed();
};

namespace {

// The process id is stored little-endian at offset 8.
qint64 pidAt(const QByteArray &bytes)
{
    return qFromLittleEndian<qint64>(bytes.constData() + 8);
}

} // namespace

void TestInstanceBlock::layoutOfRecordedPrimary()
{
    // The buffer is filled with 0x55, so initialise must write every field itself and cannot rely
    // on zeroed memory.
    QByteArray memory(InstanceBlock::Size, '\x55');
    InstanceBlock block(memory.data());
    block.initialise();
    QVERIFY(block.isConsistent());
    QCOMPARE(memory.at(0), '\0');
    QCOMPARE(qFromLittleEndian<quint32>(memory.constData() + 4), 0u);
    QCOMPARE(pidAt(memory), qint64(-1));
    QCOMPARE(memory.at(16), '\0');
    QCOMPARE(block.primaryUser(), QString());

    // A zeroed buffer gives a reproducible checksum to compare with the hand-worked value.
    QByteArray zeroed(InstanceBlock::Size, '\0');
    InstanceBlock fresh(zeroed.data());
    fresh.initialise();
    QCOMPARE(qFromLittleEndian<quint16>(zeroed.constData() + 144), quint16(0x4fef));

    // Three secondaries are added before a primary is set, so the count of 3 checked after
    // setPrimary shows that setPrimary keeps it.
    QCOMPARE(fresh.addSecondary(), 1u);
    QCOMPARE(fresh.addSecondary(), 2u);
    QCOMPARE(fresh.addSecondary(), 3u);
    fresh.setPrimary(4242, "alice");
    QCOMPARE(zeroed.at(0), '\1');
    QCOMPARE(qFromLittleEndian<quint32>(zeroed.constData() + 4), 3u);
    QCOMPARE(pidAt(zeroed), qint64(4242));
    // Six bytes are compared so that the NUL after "alice" is part of the check.
    QCOMPARE(zeroed.mid(16, 6), QByteArray("alice\0", 6));
    QCOMPARE(qFromLittleEndian<quint16>(zeroed.constData() + 144), quint16(0x0846));
    QVERIFY(fresh.primaryRunning());
    QCOMPARE(fresh.primaryPid(), qint64(4242));
    QCOMPARE(fresh.primaryUser(), QString("alice"));
}

void TestInstanceBlock::clearingKeepsSecondaryCount()
{
    QByteArray memory(InstanceBlock::Size, '\0');
    InstanceBlock block(memory.data());
    block.initialise();
    block.setPrimary(77, "someone");
    block.addSecondary();
    // Clearing resets the flag, sets the pid to -1 and empties the user, but the count from
    // addSecondary stays at 1.
    block.clearPrimary();
    QVERIFY(block.isConsistent());
    QVERIFY(!block.primaryRunning());
    QCOMPARE(block.primaryPid(), qint64(-1));
    QCOMPARE(block.primaryUser(), QString());
    QCOMPARE(block.secondaryCount(), 1u);
}

void TestInstanceBlock::userNameCutAtCharacter_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("stored");

    const QString ascii127(127, QLatin1Char('a'));
    QTest::newRow("fits") << "alice" << "alice";
    QTest::newRow("127 bytes") << ascii127 << ascii127;
    QTest::newRow("200 bytes") << QString(200, QLatin1Char('b')) << QString(127, QLatin1Char('b'));
    // 64 two-byte characters: the 64th would end at byte 128, past the 127 allowed.
    QTest::newRow("two-byte characters") << QString(64, QChar(0x00E9)) << QString(63, QChar(0x00E9));
    // 125 ASCII bytes plus a three-byte character would end at byte 128, so the whole character is
    // dropped rather than split.
    QTest::newRow("three-byte character at the cut")
        << QString(125, QLatin1Char('c')) + QChar(0x4E2D) << QString(125, QLatin1Char('c'));
}

void TestInstanceBlock::userNameCutAtCharacter()
{
    QFETCH(QString, user);
    QFETCH(QString, stored);
    // The buffer is filled with 0x7f, so the NUL after the stored name must be written by
    // setPrimary itself.
    QByteArray memory(InstanceBlock::Size, '\x7f');
    InstanceBlock block(memory.data());
    block.initialise();
    block.setPrimary(1, user);
    QCOMPARE(block.primaryUser(), stored);
    // The byte just after the stored UTF-8 must be the terminator. For 63 two-byte characters that
    // is offset 16 + 126 = 142.
    QCOMPARE(memory.at(16 + stored.toUtf8().size()), '\0');
    QVERIFY(block.isConsistent());
}

void TestInstanceBlock::userFieldWithoutNulStaysInside()
{
    // Another process may leave anything in the field; the reader must stop at its end.
    QByteArray memory(InstanceBlock::Size, 'x');
    // There is no initialise here: the reader meets raw 'x' bytes with no terminator and must stop
    // after UserCapacity.
    InstanceBlock block(memory.data());
    QCOMPARE(block.primaryUser(), QString(InstanceBlock::UserCapacity, QLatin1Char('x')));
}

void TestInstanceBlock::anyChangedByteIsNoticed_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("consistent");
    // The offsets hit each field in turn. Offset 2 is padding but still covered by the checksum,
    // 145 is the checksum's second byte, and 150 lies after the checksum in the 152-byte block, so
    // only that change keeps the block consistent.
    QTest::newRow("running flag") << 0 << false;
    QTest::newRow("padding after the flag") << 2 << false;
    QTest::newRow("secondary count") << 5 << false;
    QTest::newRow("process id") << 15 << false;
    QTest::newRow("user") << 100 << false;
    QTest::newRow("last covered byte") << 143 << false;
    QTest::newRow("checksum") << 145 << false;
    QTest::newRow("trailing padding") << 150 << true;
}

void TestInstanceBlock::anyChangedByteIsNoticed()
{
    QFETCH(int, offset);
    QFETCH(bool, consistent);
    QByteArray memory(InstanceBlock::Size, '\0');
    InstanceBlock block(memory.data());
    block.initialise();
    block.setPrimary(99, "bob");
    // XOR with 0x10 changes exactly one bit of the chosen byte, whatever the byte held.
    memory[offset] = char(memory.at(offset) ^ 0x10);
    QCOMPARE(block.isConsistent(), consistent);
}

QTEST_APPLESS_MAIN(TestInstanceBlock)

#include "tst_instanceblock.moc"
