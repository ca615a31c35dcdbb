// Damaged single-instance traffic: seeded mutations of introductions, lengths and the shared
// block are refused or read back exactly, and reading never leaves the bytes given.
#include "ByteMutator.h"
#include "GuardWireFormat.h"
#include "InstanceBlock.h"

#include <QtTest>
#include <limits>
#include <vector>

// Each check feeds one valid encoding to ByteMutator with a fixed seed, so every run sees the same
// cases; c.what is passed to each QVERIFY2 as the failure message.
class TestGuardWireFuzz : public QObject
{
    Q_OBJECT
private slots:
    void introductions_data();
    void introductions();
    void lengths();
    void names();
    void sharedBlock_data();
    void sharedBlock();
};

void TestGuardWireFuzz::introductions_data()
{
    QTest::addColumn<QByteArray>("valid");
    // The three rows differ in name length, type and instance number; the last one uses an empty
    // name and the largest quint32, the edges of those fields.
    QTest::newRow("new launch") << GuardWireFormat::initBody("quorvex-guard-1a2b", GuardWireFormat::NewLaunch, 0);
    QTest::newRow("secondary") << GuardWireFormat::initBody("g", GuardWireFormat::SecondaryLaunch, 7);
    QTest::newRow("message only, empty name") << GuardWireFormat::initBody(QString(), GuardWireFormat::MessageOnly, 0xFFFFFFFF);
}

// An introduction that is accepted is exactly what initBody makes of its fields.
void TestGuardWireFuzz::introductions()
{
    QFETCH(QByteArray, valid);
    ByteMutator mutator(0x9A);
    // The fields handed to the mutator are offsets 0..3, the name length, then counted from the
    // end size-6..size-3, the instance number, and size-7, the type byte. The body ends with a
    // 4-byte number and a 2-byte checksum.
    const QVector<ByteMutator::Field> fields{{0, 4, true}, {valid.size() - 6, 4, true}, {valid.size() - 7, 1, true}};
    int accepted = 0;
    for (const ByteMutator::Case &c : mutator.all(valid, 3000, fields)) {
        GuardWireFormat::InitBody parsed;
        // These sentinel values show whether a refused body left any partial write in the output.
        parsed.name = "untouched";
        parsed.type = 99;
        if (!GuardWireFormat::parseInitBody(c.bytes, &parsed)) {
            QVERIFY2(parsed.name == "untouched" && parsed.type == 99, qPrintable(c.what));
            continue;
        }
        ++accepted;
        // A parsed name can never be longer than the bytes it was read from.
        QVERIFY2(parsed.name.size() <= c.bytes.size(), qPrintable(c.what));
        // Re-encoding the parsed fields must give back exactly the mutated bytes. Acceptance
        // therefore means the input was a well-formed body, with no extra, missing or altered
        // byte.
        const QByteArray again = GuardWireFormat::initBody(QString::fromLatin1(parsed.name),
                                                           GuardWireFormat::ConnectionType(parsed.type),
                                                           quint32(parsed.instanceNumber));
        QVERIFY2(again == c.bytes, qPrintable(c.what));
    }
    // At least one case must be accepted; otherwise the checks inside the loop would pass without
    // testing anything.
    QVERIFY(accepted >= 1);
}

void TestGuardWireFuzz::lengths()
{
    ByteMutator mutator(0x1E);
    for (qint64 value : {qint64(0), qint64(-1), qint64(1024), std::numeric_limits<qint64>::max(),
                         std::numeric_limits<qint64>::min()}) {
        // Each value, including both ends of qint64, is encoded first and then mutated.
        const QByteArray valid = GuardWireFormat::length(value);
        QCOMPARE(valid.size(), GuardWireFormat::LengthSize);
        for (const ByteMutator::Case &c : mutator.all(valid, 400)) {
            const qint64 read = GuardWireFormat::readLength(c.bytes);
            // With LengthSize bytes or more, only the first LengthSize bytes are read, so
            // re-encoding the result must reproduce them. Shorter input must read as 0.
            if (c.bytes.size() >= GuardWireFormat::LengthSize)
                QVERIFY2(GuardWireFormat::length(read) == c.bytes.left(GuardWireFormat::LengthSize), qPrintable(c.what));
            else
                QVERIFY2(read == 0, qPrintable(c.what));
        }
    }
}

void TestGuardWireFuzz::names()
{
    const QString guard = QStringLiteral("quorvex-guard-1a2b");
    // The three trailing NULs give the mutator bytes after the name to change.
    const QByteArray valid = guard.toLatin1() + QByteArray("\0\0\0", 3);
    ByteMutator mutator(0x4E);
    for (const ByteMutator::Case &c : mutator.all(valid, 3000)) {
        // Only matches are checked. A match must start with the name and then either end or go on
        // with a NUL.
        if (!GuardWireFormat::nameMatches(c.bytes, guard))
            continue;
        QVERIFY2(c.bytes.startsWith(guard.toLatin1()), qPrintable(c.what));
        QVERIFY2(c.bytes.size() == guard.size() || c.bytes.at(guard.size()) == '\0', qPrintable(c.what));
    }
}

void TestGuardWireFuzz::sharedBlock_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("short") << "alice";
    // The 127-character row is one byte below the 128 between offset 16 and the checksum at 144.
    // The wide row stores multi-byte UTF-8, including one character outside the BMP.
    QTest::newRow("fills the field") << QString(127, QLatin1Char('u'));
    QTest::newRow("wide characters across the end") << QString(40, QChar(0x4E2D)) + QStringLiteral("\U0001F600");
}

// Whatever another process left in the block, reading stays inside it and writing repairs it.
void TestGuardWireFuzz::sharedBlock()
{
    QFETCH(QString, user);
    // The block is laid over an ordinary buffer of exactly Size bytes, so mutated bytes can be
    // copied straight under it.
    std::vector<uchar> memory(InstanceBlock::Size);
    InstanceBlock block(memory.data());
    block.initialise();
    block.setPrimary(4242, user);
    const QByteArray valid(reinterpret_cast<const char *>(memory.data()), InstanceBlock::Size);
    ByteMutator mutator(0x152);
    // Offset 4 (4 bytes) is the secondary count, offset 8 (8 bytes) the process id and offset 144
    // (2 bytes) the checksum, the same layout tst_instanceblock reads.
    const QVector<ByteMutator::Field> fields{{4, 4, false}, {8, 8, false}, {144, 2, false}};
    for (const ByteMutator::Case &c : mutator.all(valid, 2000, fields)) {
        // The block has its fixed size; damage only changes its bytes.
        QByteArray bytes = c.bytes.left(InstanceBlock::Size);
        // A shorter mutation is padded back from the valid block and a longer one is cut, so the
        // buffer always holds exactly Size bytes.
        bytes.append(valid.mid(bytes.size()));
        std::copy(bytes.cbegin(), bytes.cend(), memory.begin());
        // A damaged user field with no NUL must still yield at most UserCapacity characters.
        QVERIFY2(block.primaryUser().size() <= InstanceBlock::UserCapacity, qPrintable(c.what));
        // isConsistent must agree exactly with the checksum comparison, whatever the other bytes
        // hold.
        QVERIFY2(block.isConsistent() == (block.storedChecksum() == block.computedChecksum()), qPrintable(c.what));
        const quint32 count = block.secondaryCount();
        // Starting from any damaged state, addSecondary returns the old count plus one and leaves
        // the checksum valid.
        QVERIFY2(block.addSecondary() == count + 1 && block.isConsistent(), qPrintable(c.what));
        block.setPrimary(77, user);
        QVERIFY2(block.isConsistent() && block.primaryRunning() && block.primaryPid() == 77, qPrintable(c.what));
        // setPrimary leaves the secondary count untouched.
        QVERIFY2(block.secondaryCount() == count + 1, qPrintable(c.what));
        const QString stored = block.primaryUser();
        // The stored user is a prefix of the name given, cut short enough to leave room for the
        // terminating NUL.
        QVERIFY2(user.startsWith(stored) && stored.toUtf8().size() < InstanceBlock::UserCapacity, qPrintable(c.what));
        block.clearPrimary();
        // clearPrimary must give a consistent block with no running primary and an empty user.
        QVERIFY2(block.isConsistent() && !block.primaryRunning() && block.primaryUser().isEmpty(), qPrintable(c.what));
    }
}

QTEST_MAIN(TestGuardWireFuzz)
#include "tst_guardwirefuzz.moc"
