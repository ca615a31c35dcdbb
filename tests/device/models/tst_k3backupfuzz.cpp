// Damaged K3 backups: the file codec, the macro entry walk and the restore plan face thousands
// of seeded mutations of good inputs, and a mutated batch goes through a real restore.
#include "ByteMutator.h"
#include "FlashImage.h"
#include "K3BackupContent.h"
#include "K3BackupFile.h"
#include "K3FlashLayout.h"
#include "K3InfoSector.h"
#include "K3MacroEntries.h"
#include "K3RestorePlan.h"
#include "K3TestRig.h"

#include <QtTest>

namespace {
// Feeds thousands of seeded ByteMutator cases into the K3 backup file codec, the macro entry walk
// and converter, and the restore planner. Each damaged input must either be refused with its
// output left as it was, or yield a result that keeps the format's length and marker rules. Good
// inputs come from backupContent for a firmware version, and each case's what text names the
// mutation that failed. The last test scrambles planner-refused content into whole backup files
// and runs them through a device restore on a simulated adapter, comparing flash dumps; Serial is
// that adapter's 12-byte serial.
const QByteArray Serial = QByteArray::fromHex("a1b2c3d4e5f6071829304a5b");

// Content with the window at offset replaced by a mutated copy, kept at the content's size.
QByteArray spliced(const QByteArray &content, int offset, const QByteArray &window, int windowSize)
{
    // A shorter window, such as a truncation, pulls the rest forward and a longer one pushes it
    // back. resize then restores the content's size, so later areas keep their size and any
    // overflow past the end is cut.
    QByteArray out = content.left(offset) + window + content.mid(offset + windowSize);
    out.resize(content.size());
    return out;
}

QVector<ByteMutator::Field> fields16(std::initializer_list<int> offsets)
{
    // Each offset becomes a two-byte field for the mutator's targeted values, with its third
    // member set to false.
    QVector<ByteMutator::Field> fields;
    for (int offset : offsets)
        fields.append({offset, 2, false});
    return fields;
}

// What a built record must be: its own length in front, within its area.
void checkRecord(const QByteArray &record, int area, bool marked, const QString &what)
{
    // The upper bound is also capped at 0xFFFF because the record's own length sits in a 16-bit
    // field at offset 0.
    QVERIFY2(record.size() >= K3FlashLayout::EmptyRecordSize && record.size() <= qMin(area, 0xFFFF), qPrintable(what));
    QVERIFY2(K3InfoSector::read16(record, 0) == record.size(), qPrintable(what));
    // Only built records must end in 0x55AA in their last two bytes; callers pass false for
    // records copied through as stored.
    if (marked)
        QVERIFY2(K3InfoSector::read16(record, record.size() - 2) == 0x55AA, qPrintable(what));
}

// A converted sector 5 record: count entries of the current format laid within the entry end.
void checkConvertedRecord(const QByteArray &record, const QString &what)
{
    // Byte 2 holds the entry count and the 16-bit value at offset 3 the end of the entries, which
    // must leave the last two bytes free for the end mark.
    const int count = quint8(record.at(2));
    const int entriesEnd = K3InfoSector::read16(record, 3);
    QVERIFY2(entriesEnd <= record.size() - 2, qPrintable(what));
    // Each entry must be at least a new-format header long and carry CurrentFormat at its offset
    // 4. Stepping by the lengths must land exactly on entriesEnd, so a gap or an overrun fails.
    int offset = K3RestorePlan::RecordHeaderSize;
    for (int i = 0; i < count; ++i) {
        const int length = K3InfoSector::read16(record, offset);
        QVERIFY2(length >= K3MacroEntries::NewHeaderSize, qPrintable(what));
        QVERIFY2(quint8(record.at(offset + 4)) == K3MacroEntries::CurrentFormat, qPrintable(what));
        offset += length;
        QVERIFY2(offset <= entriesEnd, qPrintable(what));
    }
    QVERIFY2(offset == entriesEnd, qPrintable(what));
}
} // namespace

class TestK3BackupFuzz : public QObject
{
    Q_OBJECT
private slots:
    void fileCodec_data();
    void fileCodec();
    void entryWalk_data();
    void entryWalk();
    void restorePlan_data();
    void restorePlan();
    void refusedFilesLeaveFlash();
};

void TestK3BackupFuzz::fileCodec_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("old layout") << "5.4.3";
    QTest::newRow("new layout") << "5.5.2";
}

// A file opens only when its digest matches; what opens is exactly the unscrambled body.
void TestK3BackupFuzz::fileCodec()
{
    QFETCH(QString, version);
    // SerialText keys the scramble, and every decode below is checked against the same text.
    const QByteArray file = K3BackupFile::encode(backupContent(version), SerialText);
    ByteMutator mutator(0xB4C7);
    // Each case unscrambles a quarter megabyte, so fewer of them than for the small parsers.
    QVector<ByteMutator::Case> cases = mutator.truncations(file, 64);
    // Targeted 16-bit values go at the file start, at 0x4000 and 0x1C000 (the record 2 and record
    // 5 windows used below), and 16 bytes before the end, followed by 40 free mutations.
    cases += mutator.fieldValues(file, fields16({0, 0x4000, 0x1C000, file.size() - 16}));
    for (int i = 0; i < 40; ++i)
        cases.append(mutator.next(file));
    int opened = 0;
    for (const ByteMutator::Case &c : cases) {
        // This sentinel shows whether a refused decode wrote anything to its output.
        QByteArray content("untouched");
        if (!K3BackupFile::decode(c.bytes, SerialText, &content)) {
            QVERIFY2(content == "untouched", qPrintable(c.what));
            continue;
        }
        ++opened;
        // Unscrambling the whole case with the serial's key gives the body followed by its 16-byte
        // MD5. An opened file must therefore yield exactly that body, and the digest must match
        // it.
        const QByteArray plain = K3BackupFile::scramble(c.bytes, K3BackupFile::key(SerialText));
        QVERIFY2(content.size() == c.bytes.size() - K3BackupFile::DigestSize, qPrintable(c.what));
        QVERIFY2(plain.startsWith(content), qPrintable(c.what));
        QVERIFY2(QCryptographicHash::hash(content, QCryptographicHash::Md5) == plain.right(16), qPrintable(c.what));
    }
    // Damage that leaves the bytes as they were is rare; nearly every case must be refused.
    QVERIFY(opened < cases.size() / 20);
    QByteArray content;
    // The undamaged file opens, while one extra character on the serial changes the key and gets
    // the file refused.
    QVERIFY(K3BackupFile::decode(file, SerialText, &content));
    QVERIFY(!K3BackupFile::decode(file, SerialText + QLatin1Char('0'), &content));
}

void TestK3BackupFuzz::entryWalk_data()
{
    QTest::addColumn<QByteArray>("area");
    QTest::addColumn<int>("count");
    const QByteArray three = entries();
    QTest::newRow("three entries") << three << 3;
    QTest::newRow("three entries, spare room") << three + QByteArray(200, '\0') << 3;
    QTest::newRow("one long entry") << oldEntry(1, "long", 600, '\x11') << 1;
    // With a count above the three stored entries the walk runs past them, and 255 is the most a
    // count byte holds. Either way it must stop inside the area or fail.
    QTest::newRow("more entries than stored") << three << 9;
    QTest::newRow("all a count byte can say") << three << 255;
}

// The walk never leaves the area, and conversion agrees with the walk entry by entry.
void TestK3BackupFuzz::entryWalk()
{
    QFETCH(QByteArray, area);
    QFETCH(int, count);
    // The first entry's 16-bit length is also where the second entry begins, so it is targeted
    // together with offset 0, offset 170 and the last two bytes.
    const int first = K3InfoSector::read16(area, 0);
    ByteMutator mutator(0xE47);
    const QVector<ByteMutator::Case> cases = mutator.all(area, 3000, fields16({0, first, 2 * 85, area.size() - 2}));
    for (const ByteMutator::Case &c : cases) {
        // totalLength gives -1 when the walk fails. convert must fail on exactly the same cases
        // and leave its output untouched.
        const int total = K3MacroEntries::totalLength(c.bytes, count);
        QByteArray converted("untouched");
        const bool ok = K3MacroEntries::convert(c.bytes, count, &converted);
        QVERIFY2(ok == (total >= 0), qPrintable(c.what));
        if (!ok) {
            QVERIFY2(total == -1 && converted == "untouched", qPrintable(c.what));
            continue;
        }
        // Each entry spans at least an old header, so count entries take at least count times
        // OldHeaderSize and never more than the buffer.
        QVERIFY2(total <= c.bytes.size() && total >= count * K3MacroEntries::OldHeaderSize, qPrintable(c.what));
        QVERIFY2(converted.size() == total + count * K3MacroEntries::Growth, qPrintable(c.what));
        int in = 0;
        int out = 0;
        // For each entry, an old length L becomes L + Growth in the converted copy and the payload
        // after the header is copied unchanged. The input and output offsets then advance by L and
        // L + Growth.
        for (int i = 0; i < count; ++i) {
            const int oldLength = K3InfoSector::read16(c.bytes, in);
            QVERIFY2(K3InfoSector::read16(converted, out) == oldLength + K3MacroEntries::Growth, qPrintable(c.what));
            QVERIFY2(converted.mid(out + K3MacroEntries::NewHeaderSize, oldLength - K3MacroEntries::OldHeaderSize)
                         == c.bytes.mid(in + K3MacroEntries::OldHeaderSize, oldLength - K3MacroEntries::OldHeaderSize),
                     qPrintable(c.what));
            in += oldLength;
            out += oldLength + K3MacroEntries::Growth;
        }
    }
}

void TestK3BackupFuzz::restorePlan_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("keepEntries");
    QTest::addColumn<int>("windowAt");
    QTest::addColumn<int>("windowSize");
    QTest::addColumn<QVector<int>>("fieldsInWindow");
    // Offsets are relative to the window, which starts at 0x100, so content offsets 0x124 and
    // 0x164 become 0x24 and 0x64, plus two points inside the area starting at 0x164.
    const QVector<int> oldFields{0x124 - 0x100, 0x164 - 0x100, 0x164 - 0x100 + 95, 0x164 - 0x100 + 183};
    const QVector<int> newFields{0, 2, 3, 64, 64 + 95, 64 + 183};
    // Each window runs once keeping the stored entries and once converting them, giving eight
    // rows.
    for (bool keep : {true, false}) {
        const QByteArray suffix = keep ? " kept" : " converted";
        QTest::newRow((QByteArray("old: settings and entries") + suffix).constData()) << "5.4.3" << keep << 0x100 << 0x200 << oldFields;
        QTest::newRow((QByteArray("old: record 2") + suffix).constData()) << "5.4.3" << keep << 0x4000 << 96 << QVector<int>{0, 68};
        QTest::newRow((QByteArray("new: record 5") + suffix).constData()) << "5.5.2" << keep << 0x1C000 << 400 << newFields;
        QTest::newRow((QByteArray("new: record 4") + suffix).constData()) << "5.5.2" << keep << 0xC000 << 96 << QVector<int>{0, 78};
    }
}

// Mutated content either gives no plan at all or a plan whose records fit their areas.
void TestK3BackupFuzz::restorePlan()
{
    QFETCH(QString, version);
    QFETCH(bool, keepEntries);
    QFETCH(int, windowAt);
    QFETCH(int, windowSize);
    QFETCH(QVector<int>, fieldsInWindow);
    const bool newLayout = K3Bootloader::isNewLayout(version);
    const QByteArray content = backupContent(version);
    // The undamaged information sector is passed as the current one in every case.
    const QByteArray currentInfo = content.left(K3InfoSector::Size);
    QVector<ByteMutator::Field> fields;
    // Each offset is targeted both as a 16-bit value and as a single byte, so count bytes and
    // length fields are both reached.
    for (int offset : fieldsInWindow) {
        fields.append({offset, 2, false});
        fields.append({offset, 1, false});
    }
    // Mixing the window address into the seed gives each window its own reproducible sequence.
    ByteMutator mutator(quint32(windowAt) ^ 0x5EED);
    QVector<ByteMutator::Case> cases = mutator.all(content.mid(windowAt, windowSize), 400, fields);
    int accepted = 0;
    for (const ByteMutator::Case &c : cases) {
        const QByteArray bytes = spliced(content, windowAt, c.bytes, windowSize);
        FlashImage image;
        const bool ok = newLayout ? K3RestorePlan::fromNewLayout(bytes, currentInfo, keepEntries, &image)
                                  : K3RestorePlan::fromOldLayout(bytes, currentInfo, keepEntries, &image);
        if (!ok) {
            // A refused plan must leave the image with no segments and no sectors to erase.
            QVERIFY2(image.segmentCount() == 0 && image.sectorCount() == 0, qPrintable(c.what));
            continue;
        }
        ++accepted;
        // An accepted plan erases sectors 1 to 5 and writes four segments in a fixed order: the
        // information sector, then records 2, 4 and 5.
        QVERIFY2(image.segmentCount() == 4, qPrintable(c.what));
        QCOMPARE(image.sectorList(), QByteArray("\x01\x02\x03\x04\x05", 5));
        const quint32 addresses[] = {K3FlashLayout::InfoAddress, K3FlashLayout::Record2Address,
                                     K3FlashLayout::Record4Address, K3FlashLayout::Record5Address};
        for (int k = 0; k < 4; ++k)
            QVERIFY2(image.segment(k).address == addresses[k], qPrintable(c.what));
        const QByteArray info = image.segmentBytes(0);
        QVERIFY2(info.size() == K3InfoSector::Size && quint8(info.at(0)) == 0x55
                     && quint8(info.at(K3InfoSector::EndMarkOffset)) == 0xAA, qPrintable(c.what));
        // Records 2 and 4 must carry the 0x55AA end only in the old layout.
        checkRecord(image.segmentBytes(1), K3FlashLayout::Record2Area, !newLayout, c.what);
        checkRecord(image.segmentBytes(2), K3FlashLayout::Record4Area, !newLayout, c.what);
        const QByteArray record5 = image.segmentBytes(3);
        // Record 5 counts as built in the old layout, or in the new one when a non-empty entry
        // list is converted. A kept new-layout record is checked only for its length.
        const bool built = !newLayout || (!keepEntries && quint8(record5.at(2)) != 0);
        checkRecord(record5, K3FlashLayout::Record5Area, built, c.what);
        if (!keepEntries && quint8(record5.at(2)) != 0)
            checkConvertedRecord(record5, c.what);
        // The image's total length must equal the sum of its four segments, so no bytes go
        // unaccounted.
        QVERIFY2(image.totalLength() == info.size() + image.segmentBytes(1).size() + image.segmentBytes(2).size()
                                            + record5.size(),
                 qPrintable(c.what));
    }
    // The good content itself and many harmless changes still restore.
    QVERIFY(accepted > 0);
}

// Mutated files go through a real restore; whatever is refused leaves the adapter as it was.
void TestK3BackupFuzz::refusedFilesLeaveFlash()
{
    // The adapter runs 5.6.1 with Serial, and its flash dump before any restore is the reference
    // for every refused case.
    K3TestRig rig(K3TestRig::profile("5.6.1", 0, Serial));
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    const QByteArray content = backupContent("5.5.2");
    ByteMutator mutator(0xF1A5);
    QVector<ByteMutator::Case> cases;
    // Scrambled file bytes damaged, and content damaged under a matching digest.
    for (int i = 0; i < 8; ++i)
        cases.append(mutator.next(scrambledBackup(content)));
    // Only record 5 mutations that the planner itself refuses are kept and rescrambled into whole
    // files, until there are 24 cases or 400 tries.
    for (int i = 0; i < 400 && cases.size() < 24; ++i) {
        const ByteMutator::Case c = mutator.next(content.mid(0x1C000, 400));
        const QByteArray bytes = spliced(content, 0x1C000, c.bytes, 400);
        FlashImage image;
        if (!K3RestorePlan::fromNewLayout(bytes, content.left(K3InfoSector::Size), false, &image))
            cases.append({c.what, scrambledBackup(bytes)});
    }
    // More than 16 cases means at least nine came from planner-refused content.
    QVERIFY(cases.size() > 16);
    int refused = 0;
    for (const ByteMutator::Case &c : cases) {
        // Spies and adapter history are cleared so each case's errors and erases are its own.
        rig.clearSpies();
        rig.adapter->clearHistory();
        rig.device->dataRestoreFile(rig.writeFile("data.bkp", c.bytes));
        // The restore runs on the global thread pool, so the test waits for it before reading its
        // end state.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY2(!rig.device->busying(), qPrintable(c.what));
        // A case with no error text went through, so only refused cases are held to the flash
        // checks.
        if (rig.errorTexts().isEmpty())
            continue;
        ++refused;
        // A refused file must erase nothing and leave every flash byte as it was dumped at the
        // start.
        QVERIFY2(rig.adapter->eraseHistory().isEmpty(), qPrintable(c.what));
        QVERIFY2(rig.adapter->dump() == before, qPrintable(c.what));
    }
    // At most one case may go through without an error.
    QVERIFY(refused >= cases.size() - 1);
}

QTEST_MAIN(TestK3BackupFuzz)
#include "tst_k3backupfuzz.moc"
