// Adapter replies of every length and content: the K3 and T8 bootloader reports, the K3
// information sector and the M5 information block read whatever arrives without reading past it.
#include "ByteMutator.h"
#include "K3InfoSector.h"
#include "K3Report.h"
#include "M5InfoBlock.h"
#include "T8Report.h"

#include <QRegularExpression>
#include <QtTest>
#include <limits>

namespace {
// Lengths asked of the payload and data readers: both int extremes, -1, 0, 1, values on either
// side of the 52 and 56 bytes the valid reports carry, and values far above any report; each is
// clamped with qBound(0, count, max), so min() and -1 expect 0 and max() expects the reader's
// maximum.
const QVector<int> Counts{std::numeric_limits<int>::min(), -1, 0, 1, 51, 52, 53, 55, 56, 57, 65, 1000,
                          std::numeric_limits<int>::max()};

bool isVersionText(const QString &text)
{
    // Static, so the pattern is compiled once and reused by every fuzz case that calls this.
    static const QRegularExpression pattern(QStringLiteral("\\A\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\z"));
    return pattern.match(text).hasMatch();
}
} // namespace

class TestReportFuzz : public QObject
{
    Q_OBJECT
private slots:
    void k3Report_data();
    void k3Report();
    void t8Report_data();
    void t8Report();
    void infoSector_data();
    void infoSector();
    void fieldAccessFarOut_data();
    void fieldAccessFarOut();
    void m5InfoBlock();
};

// Well-formed K3 reports built by make() are the seeds that ByteMutator damages in k3Report().
void TestReportFuzz::k3Report_data()
{
    QTest::addColumn<QByteArray>("valid");
    QTest::newRow("read request") << K3Report::make(K3Report::Read, 0x08004000, 52);
    QTest::newRow("data reply") << K3Report::make(K3Report::DataReply, 0x08004034, 52, QByteArray(52, '\x7E'));
    QTest::newRow("erase reply") << K3Report::make(K3Report::EraseReply, 5, 0);
}

// Fields of a damaged reply read as zero where missing; the payload has the asked size within its limit.
void TestReportFuzz::k3Report()
{
    QFETCH(QByteArray, valid);
    ByteMutator mutator(0x3E);
    // Four-byte fields at offsets 1, 5 and 9 are named to the mutator; the length read needs all
    // 13 bytes up to the end of the field at 9, and command and address need 5.
    const QVector<ByteMutator::Field> fields{{1, 4, false}, {5, 4, false}, {9, 4, false}};
    // Each case carries the damaged bytes and a description, which every check prints on failure
    // so a broken case can be identified.
    for (const ByteMutator::Case &c : mutator.all(valid, 1500, fields)) {
        const QByteArray &r = c.bytes;
        for (int count : Counts) {
            // The payload must be count clamped to [0, MaxPayload]: for example -1 gives 0 bytes
            // and INT_MAX gives MaxPayload bytes, whatever the report's own length.
            const QByteArray payload = K3Report::payload(r, count);
            QVERIFY2(payload.size() == qBound(0, count, K3Report::MaxPayload), qPrintable(c.what));
            // Either the report's bytes from PayloadOffset begin with the payload, or the payload
            // begins with them when the report is too short; in both cases no byte the report
            // holds is altered.
            QVERIFY2(r.mid(K3Report::PayloadOffset).startsWith(payload)
                         || payload.startsWith(r.mid(K3Report::PayloadOffset)),
                     qPrintable(c.what));
        }
        // With fewer than 13 bytes the length field is incomplete and must read as zero rather
        // than as a partial value.
        if (r.size() < 13)
            QVERIFY2(K3Report::length(r) == 0, qPrintable(c.what));
        if (r.size() < 5)
            QVERIFY2(K3Report::command(r) == 0 && K3Report::address(r) == 0, qPrintable(c.what));
        // A reply answers its request only when every compared field agrees.
        const bool answers = K3Report::answers(r, valid, K3Report::command(r));
        // The code passed is the reply's own command, so only address, length and report id decide
        // the outcome here.
        QVERIFY2(answers == (K3Report::address(r) == K3Report::address(valid) && K3Report::length(r) == K3Report::length(valid)
                             && K3Report::reportId(r) == K3Report::reportId(valid)),
                 qPrintable(c.what));
        // A code one above the reply's command must never be accepted, which shows answers() also
        // compares the expected code with the reply's command.
        QVERIFY2(!K3Report::answers(r, valid, K3Report::command(r) + 1), qPrintable(c.what));
    }
}

void TestReportFuzz::t8Report_data()
{
    QTest::addColumn<QByteArray>("valid");
    // make(), data(), code() and answers() are called on the shared instance, while address(),
    // count() and eraseRegion() are static.
    const T8Report &t8 = T8Report::instance();
    QTest::newRow("read request") << t8.make(T8Report::Read, 0x08040000, 56);
    QTest::newRow("data reply") << t8.make(T8Report::DataReply, 0x08040038, 56, QByteArray(56, '\x21'));
    QTest::newRow("erase region") << T8Report::eraseRegion(0x08040000, 0x20000);
}

void TestReportFuzz::t8Report()
{
    QFETCH(QByteArray, valid);
    const T8Report &t8 = T8Report::instance();
    ByteMutator mutator(0x78);
    // The mutator is told of the 4-byte address and 2-byte count fields by T8Report's own offset
    // constants, so the test follows the layout if those constants change.
    const QVector<ByteMutator::Field> fields{{T8Report::AddressOffset, 4, false}, {T8Report::CountOffset, 2, false}};
    for (const ByteMutator::Case &c : mutator.all(valid, 1500, fields)) {
        const QByteArray &r = c.bytes;
        for (int count : Counts) {
            const QByteArray data = t8.data(r, count);
            // Same clamping rule as K3 payloads, bounded by MaxData instead.
            QVERIFY2(data.size() == qBound(0, count, T8Report::MaxData), qPrintable(c.what));
        }
        // A code read from any bytes, however damaged, fits in one byte.
        QVERIFY2(t8.code(r) <= 0xFF, qPrintable(c.what));
        // Without both count bytes the count must read as zero.
        if (r.size() < T8Report::CountOffset + 2)
            QVERIFY2(T8Report::count(r) == 0, qPrintable(c.what));
        if (r.size() < T8Report::AddressOffset + 4)
            QVERIFY2(T8Report::address(r) == 0, qPrintable(c.what));
        // An empty reply, or one whose first byte differs from the request's, never answers even
        // under its own code, so the first byte takes part in the match.
        if (r.isEmpty() || r.at(0) != valid.at(0))
            QVERIFY2(!t8.answers(r, valid, t8.code(r)), qPrintable(c.what));
        QVERIFY2(!t8.answers(r, valid, t8.code(r) + 1), qPrintable(c.what));
        // What make() builds from the fields read back gives the same fields again.
        const QByteArray remade = t8.make(t8.code(r), T8Report::address(r), T8Report::count(r), t8.data(r, T8Report::MaxData));
        // Whatever r's length, the rebuilt report has the full Size, and its code, address and
        // count read back equal to those read from r.
        QVERIFY2(remade.size() == T8Report::Size && t8.code(remade) == t8.code(r)
                     && T8Report::address(remade) == T8Report::address(r) && T8Report::count(remade) == T8Report::count(r),
                 qPrintable(c.what));
    }
}

void TestReportFuzz::infoSector_data()
{
    QTest::addColumn<QByteArray>("valid");
    // Factory sectors for both flash layouts, plus one cut to its first 0x104 bytes for a sector
    // of which only the first read arrived.
    QTest::newRow("factory, old layout") << K3InfoSector::factory(K3FlashLayout::Old, 0x1000, {5, 4, 3});
    QTest::newRow("factory, new layout") << K3InfoSector::factory(K3FlashLayout::New, 0x20000, {5, 6, 1});
    QTest::newRow("first read only") << K3InfoSector::factory(K3FlashLayout::New, 0x20000, {5, 6, 1}).left(0x104);
}

// An information sector read from the adapter may be short or damaged; reading it stays inside it.
void TestReportFuzz::infoSector()
{
    QFETCH(QByteArray, valid);
    ByteMutator mutator(0x1F0);
    const QVector<ByteMutator::Field> fields{{K3InfoSector::FirmwareSizeOffset, 4, false},
                                             {K3InfoSector::ValidityOffset, 2, false}};
    for (const ByteMutator::Case &c : mutator.all(valid.left(0x200), 1000, fields)) {
        const QByteArray info = c.bytes + valid.mid(0x200);
        // Even damaged or truncated sectors must give a three-part version text, never an empty or
        // malformed one.
        QVERIFY2(isVersionText(K3InfoSector::versionText(info)), qPrintable(c.what));
        const int mode = K3InfoSector::bootMode(info);
        // The boot mode is a single byte, so any read gives 0 to 255.
        QVERIFY2(mode >= 0 && mode <= 0xFF, qPrintable(c.what));
        // A sector too short to hold both validity bytes must read validity as zero.
        if (info.size() < K3InfoSector::ValidityOffset + 2)
            QVERIFY2(K3InfoSector::validity(info) == 0, qPrintable(c.what));
        if (info.size() < K3InfoSector::FirmwareSizeOffset + 4)
            QVERIFY2(K3InfoSector::firmwareSize(info) == 0, qPrintable(c.what));
        QByteArray written = info;
        // Setting the boot mode on a copy must neither grow nor shrink it, even when the sector is
        // too short to hold the mode.
        K3InfoSector::setBootMode(written, 3);
        QVERIFY2(written.size() == info.size(), qPrintable(c.what));
    }
}

void TestReportFuzz::fieldAccessFarOut_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    const int max = std::numeric_limits<int>::max();
    // Sizes 0, 1, 3, 4 and 64 combined with negative offsets, offsets near and at the end of the
    // bytes, and offsets near INT_MAX; for size 0, size - 3 and size - 1 are themselves negative.
    for (int size : {0, 1, 3, 4, 64}) {
        for (int offset : {-1, std::numeric_limits<int>::min(), size - 3, size - 1, size, max - 3, max - 1, max}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes, offset %2").arg(size).arg(offset))) << size << offset;
        }
    }
}

// Offsets taken from stored data can be anything; outside the bytes a read gives 0 and a write nothing.
void TestReportFuzz::fieldAccessFarOut()
{
    QFETCH(int, size);
    QFETCH(int, offset);
    // 0xA5 in every byte makes a fitting read 0xA5A5 or 0xA5A5A5A5 in either byte order.
    const QByteArray bytes(size, '\xA5');
    // Widened to qint64 so offsets near INT_MAX do not overflow: offset max - 1 plus 2 is
    // 2147483648, which exceeds every size instead of wrapping negative.
    const bool fits16 = offset >= 0 && qint64(offset) + 2 <= size;
    const bool fits32 = offset >= 0 && qint64(offset) + 4 <= size;
    QCOMPARE(K3InfoSector::read16(bytes, offset), quint16(fits16 ? 0xA5A5 : 0));
    QCOMPARE(K3InfoSector::read32(bytes, offset), quint32(fits32 ? 0xA5A5A5A5 : 0));
    QByteArray written = bytes;
    // 0x1234 differs from 0xA5A5 in either byte order, so a write that fits must change the bytes
    // and one that does not must leave them equal.
    K3InfoSector::write16(written, offset, 0x1234);
    QCOMPARE(written == bytes, !fits16);
    written = bytes;
    K3InfoSector::write32(written, offset, 0x12345678);
    QCOMPARE(written == bytes, !fits32);
    // A write never resizes the array, even when the offset lies past its end.
    QCOMPARE(written.size(), size);
}

void TestReportFuzz::m5InfoBlock()
{
    // build(3, 1, 4, …) with 300 bytes of 0x33 gives a block isValid accepts, the seed for
    // mutation.
    const QByteArray valid = M5InfoBlock::build(3, 1, 4, QByteArray(300, '\x33'));
    QVERIFY(M5InfoBlock::isValid(valid));
    ByteMutator mutator(0x5B);
    for (const ByteMutator::Case &c : mutator.all(valid, 3000, {{1, 4, false}, {8, 4, false}})) {
        const QString version = M5InfoBlock::versionText(c.bytes);
        // Blocks shorter than 8 bytes give an empty version; longer ones always a three-part
        // version text.
        QVERIFY2(c.bytes.size() < 8 ? version.isEmpty() : isVersionText(version), qPrintable(c.what));
        // A block of any size other than Size is never valid, whatever its content.
        if (c.bytes.size() != M5InfoBlock::Size)
            QVERIFY2(!M5InfoBlock::isValid(c.bytes), qPrintable(c.what));
    }
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestReportFuzz)
#include "tst_reportfuzz.moc"
