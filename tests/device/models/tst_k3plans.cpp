// The K3 building blocks that need no adapter: the flash plan's bounds, the layouts' sector
// lists, command reports, macro entries and the backup file codec.
#include "FlashImage.h"
#include "K3BackupFile.h"
#include "K3FirmwarePlan.h"
#include "K3FlashLayout.h"
#include "K3InfoSector.h"
#include "K3MacroEntries.h"
#include "K3Report.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
// Builds a macro entry filled with 0x5A. The first two bytes hold the length little-endian, and
// byte 4 holds the type when the entry is long enough. For example, entry(90) starts 5A 00.
QByteArray entry(int length, int type = 0)
{
    QByteArray bytes(length, '\x5A');
    qToLittleEndian<quint16>(quint16(length), bytes.data());
    if (length > 4)
        bytes[4] = char(type);
    return bytes;
}
} // namespace

class TestK3Plans : public QObject
{
    Q_OBJECT
private slots:
    void segmentBounds_data();
    void segmentBounds();
    void sectorsAndTotal();
    void firmwareSectors_data();
    void firmwareSectors();
    void reportAnswers_data();
    void reportAnswers();
    void entryWalk_data();
    void entryWalk();
    void entryConversion_data();
    void entryConversion();
    void backupCodec();
    void backupSaveReplacesWholeFile();
    void shortInformationCopy();
    void versionNumbers_data();
    void versionNumbers();
};

void TestK3Plans::segmentBounds_data()
{
    QTest::addColumn<int>("firstIndex");
    QTest::addColumn<int>("firstSize");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");

    // The area is 15 buffers. A piece at index i covers buffers from i for as many buffers as its
    // size needs.
    const int buffer = FlashImage::BufferSize;
    QTest::newRow("one buffer") << -1 << 0 << 0 << buffer << true;
    QTest::newRow("whole area from buffer 0") << -1 << 0 << 0 << 15 * buffer << true;
    // 14 + 2 buffers would run past the 15-buffer area.
    QTest::newRow("past the area from buffer 14") << -1 << 0 << 14 << buffer + 1 << false;
    QTest::newRow("index 15") << -1 << 0 << 15 << 1 << false;
    QTest::newRow("negative index") << -1 << 0 << -1 << 1 << false;
    QTest::newRow("empty piece") << -1 << 0 << 2 << 0 << false;
    // A piece of buffer + 1 bytes at index 0 reaches into buffer 1, which is already taken.
    QTest::newRow("runs into the next piece") << 1 << 10 << 0 << buffer + 1 << false;
    QTest::newRow("earlier piece runs into this one") << 0 << buffer + 1 << 1 << 10 << false;
    QTest::newRow("touches the next piece") << 1 << 10 << 0 << buffer << true;
    // 2 × buffer bytes at index 0 cover buffers 0 and 1 only, so index 2 is free.
    QTest::newRow("earlier long piece ends before") << 0 << 2 * buffer << 2 << 10 << true;
}

void TestK3Plans::segmentBounds()
{
    QFETCH(int, firstIndex);
    QFETCH(int, firstSize);
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(bool, accepted);

    FlashImage image;
    // The earlier piece is placed at another address so the two pieces can be told apart.
    if (firstIndex >= 0)
        QVERIFY(image.setSegment(firstIndex, 0x08000000, QByteArray(firstSize, '\x01')));
    const QByteArray bytes(size, '\x02');
    QCOMPARE(image.setSegment(index, 0x08040000, bytes), accepted);
    if (accepted) {
        QCOMPARE(image.segment(index).address, 0x08040000u);
        QVERIFY(image.segmentBytes(index) == bytes);
    }
    // A rejected piece leaves the earlier one untouched.
    if (firstIndex >= 0)
        QVERIFY(image.segmentBytes(firstIndex) == QByteArray(firstSize, '\x01'));
}

void TestK3Plans::sectorsAndTotal()
{
    FlashImage image;
    for (int s = 0; s < FlashImage::MaxSectors; ++s)
        QVERIFY(image.addSector(quint8(s)));
    // After MaxSectors entries (15, as the count check shows), any further sector is refused.
    QVERIFY(!image.addSector(15));
    QCOMPARE(image.sectorCount(), 15);
    QCOMPARE(image.sectorList().size(), 15);

    // Writers stop at the first empty piece.
    QVERIFY(image.setSegment(0, 0x08004000, QByteArray(100, 'a')));
    QVERIFY(image.setSegment(2, 0x08020000, QByteArray(50, 'b')));
    QCOMPARE(image.segmentCount(), 1);
    QCOMPARE(image.totalLength(), 100);
    QVERIFY(image.setSegment(1, 0x08008000, QByteArray(7, 'c')));
    QCOMPARE(image.segmentCount(), 3);
    QCOMPARE(image.totalLength(), 157);
}

void TestK3Plans::firmwareSectors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("sectors");

    // The old layout always uses sectors 5 and 6.
    QTest::newRow("old layout") << int(K3FlashLayout::Old) << qint64(1000) << QByteArray("\x05\x06", 2);
    QTest::newRow("new, 1000 bytes") << int(K3FlashLayout::New) << qint64(1000) << QByteArray("\x06", 1);
    // 0x20000 - 1 bytes plus the 2-byte end mark is one byte more than a sector, so sector 7 is
    // added.
    QTest::newRow("new, mark crosses a sector") << int(K3FlashLayout::New) << qint64(0x20000 - 1) << QByteArray("\x06\x07", 2);
    QTest::newRow("new, 200000 bytes") << int(K3FlashLayout::New) << qint64(200000) << QByteArray("\x06\x07", 2);
    // 6 × 0x20000 - 2 + 2 fills sectors 6 to 11 exactly.
    QTest::newRow("new, never past 11") << int(K3FlashLayout::New) << qint64(6 * 0x20000 - 2) << QByteArray("\x06\x07\x08\x09\x0A\x0B", 6);
}

void TestK3Plans::firmwareSectors()
{
    QFETCH(int, kind);
    QFETCH(qint64, size);
    QFETCH(QByteArray, sectors);
    QCOMPARE(K3FlashLayout::firmwareSectors(K3FlashLayout::Kind(kind), size), sectors);
}

void TestK3Plans::reportAnswers_data()
{
    QTest::addColumn<quint32>("command");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<char>("reportId");
    QTest::addColumn<bool>("answers");

    QTest::newRow("matching") << 0x58u << 0x08004000u << 52u << char(0) << true;
    QTest::newRow("other code") << 0x59u << 0x08004000u << 52u << char(0) << false;
    QTest::newRow("other address") << 0x58u << 0x08004034u << 52u << char(0) << false;
    QTest::newRow("other length") << 0x58u << 0x08004000u << 51u << char(0) << false;
    QTest::newRow("other report id") << 0x58u << 0x08004000u << 52u << char(1) << false;
}

void TestK3Plans::reportAnswers()
{
    QFETCH(quint32, command);
    QFETCH(quint32, address);
    QFETCH(quint32, length);
    QFETCH(char, reportId);
    QFETCH(bool, answers);

    // 60 data bytes given for a length of 52 are cut to 52. The data starts at offset 13 of the
    // 65-byte report.
    const QByteArray request = K3Report::make(K3Report::Read, 0x08004000, 52, QByteArray(60, '\x01'));
    QCOMPARE(request.size(), 65);
    QCOMPARE(request.mid(13), QByteArray(52, '\x01'));
    QByteArray reply = K3Report::make(command, address, length);
    reply[0] = reportId;
    // A reply answers only when its report id, code, address and length all match the request.
    QCOMPARE(K3Report::answers(reply, request, K3Report::DataReply), answers);
    // A reply cut short reads as zero-filled and never answers.
    QVERIFY(!K3Report::answers(reply.left(8), request, K3Report::DataReply));
}

void TestK3Plans::entryWalk_data()
{
    QTest::addColumn<QByteArray>("area");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("total");

    // Two entries of 90 and 100 bytes give a total of 190.
    const QByteArray two = entry(90) + entry(100);
    QTest::newRow("none") << QByteArray() << 0 << 0;
    QTest::newRow("two") << two << 2 << 190;
    QTest::newRow("count past the entries") << two << 3 << -1;
    // An 84-byte entry is too short, while a 90-byte one passes.
    QTest::newRow("entry shorter than its header") << entry(84) + entry(90) << 2 << -1;
    // An entry length of 0 would never advance the walk, so it is refused.
    QTest::newRow("zero length would never advance") << QByteArray(300, '\0') << 1 << -1;
    QTest::newRow("last entry cut by the area") << two.left(189) << 2 << -1;
}

void TestK3Plans::entryWalk()
{
    QFETCH(QByteArray, area);
    QFETCH(int, count);
    QFETCH(int, total);
    QCOMPARE(K3MacroEntries::totalLength(area, count), total);
    QByteArray converted("untouched");
    // convert writes its output only on success. Each entry grows by 47 bytes, so 190 becomes 190
    // + 2 × 47 = 284.
    QCOMPARE(K3MacroEntries::convert(area, count, &converted), total >= 0);
    if (total < 0)
        QCOMPARE(converted, QByteArray("untouched"));
    else
        QCOMPARE(converted.size(), total + count * 47);
}

void TestK3Plans::entryConversion_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");

    QTest::newRow("type 0") << 0 << 2;
    QTest::newRow("type 1") << 1 << 2;
    QTest::newRow("type 2") << 2 << 1;
    QTest::newRow("type 3") << 3 << 0;
    QTest::newRow("type 200") << 200 << 0;
}

void TestK3Plans::entryConversion()
{
    QFETCH(int, type);
    QFETCH(int, code);

    // A 91-byte entry: an 85-byte head, then a 6-byte body. Bytes 2 and 3 and the type at byte 4
    // are given values the conversion must overwrite.
    QByteArray old = entry(85 + 6, type);
    old[2] = char(0x77);
    old[3] = char(0x66);
    old.replace(5, 4, "name");
    old.replace(85, 6, "BODY!!");
    const QByteArray converted = K3MacroEntries::convertEntry(old);
    QCOMPARE(converted.size(), 132 + 6);
    // The length field grows by 47, from 91 to 138.
    QCOMPARE(qFromLittleEndian<quint16>(converted.constData()), quint16(91 + 47));
    // Bytes 2 to 4 become 00 00 04, replacing whatever was there before.
    QCOMPARE(converted.mid(2, 3), QByteArray("\x00\x00\x04", 3));
    QCOMPARE(converted.mid(5, 79), old.mid(5, 79));
    // The old type becomes a code at byte 84: types 0 and 1 give 2, type 2 gives 1, and any other
    // type gives 0.
    QCOMPARE(int(converted.at(84)), code);
    // 47 zero bytes are inserted before the body, which then starts at 132.
    QCOMPARE(converted.mid(85, 47), QByteArray(47, '\0'));
    QCOMPARE(converted.mid(132), QByteArray("BODY!!"));
}

void TestK3Plans::backupCodec()
{
    QByteArray content(K3BackupFile::ContentSize, '\0');
    // Every 97th byte is set so that misplaced or missing bytes show up in the comparison.
    for (int i = 0; i < content.size(); i += 97)
        content[i] = char(i);
    const QString serial = QStringLiteral("0123456789abcdef01234567");
    const QByteArray file = K3BackupFile::encode(content, serial);
    QCOMPARE(file.size(), K3BackupFile::FileSize);
    // The file does not begin with the plain content.
    QVERIFY(file.left(64) != content.left(64));

    QByteArray decoded;
    QVERIFY(K3BackupFile::decode(file, serial, &decoded));
    QVERIFY(decoded == content);
    // Decoding fails with a serial that differs in its last character, with a file one byte short,
    // with a 15-byte file, and with an empty file.
    QVERIFY(!K3BackupFile::decode(file, QStringLiteral("0123456789abcdef01234568"), &decoded));
    QVERIFY(!K3BackupFile::decode(file.left(file.size() - 1), serial, &decoded));
    QVERIFY(!K3BackupFile::decode(file.left(15), serial, &decoded));
    QVERIFY(!K3BackupFile::decode(QByteArray(), serial, &decoded));
    // Short content is padded to the full size before the digest.
    QVERIFY(K3BackupFile::decode(K3BackupFile::encode("abc", serial), serial, &decoded));
    // Short content is padded to the full size when decoded.
    QCOMPARE(decoded.size(), K3BackupFile::ContentSize);
    QCOMPARE(decoded.left(4), QByteArray("abc\0", 4));
}

void TestK3Plans::backupSaveReplacesWholeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/folder/data.bkp"));
    QString reason;
    // save creates the missing folders. The second, shorter save replaces the whole file instead
    // of overwriting only its start.
    QVERIFY(K3BackupFile::save(path, QByteArray(5000, 'a'), &reason));
    QVERIFY(K3BackupFile::save(path, QByteArray("short"), &reason));
    QByteArray loaded;
    // load accepts the 5-byte file with a limit of 100 bytes, and refuses it with a limit of 4.
    QVERIFY(K3BackupFile::load(path, 100, &loaded));
    QCOMPARE(loaded, QByteArray("short"));
    QVERIFY(!K3BackupFile::load(path, 4, &loaded));
    // Only data.bkp is left in the folder, with no extra file beside it.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub/folder"))).entryList(QDir::Files), QStringList{"data.bkp"});
    // Saving to a directory path fails, and a reason is given.
    QVERIFY(!K3BackupFile::save(dir.path(), QByteArray("x"), &reason));
    QVERIFY(!reason.isEmpty());
}

void TestK3Plans::shortInformationCopy()
{
    // Information copies that are too short read missing parts as zero: the two bytes 55 05 give
    // "5.0.0", ten FF bytes give a validity of 0, and an empty copy gives boot mode 0.
    QCOMPARE(K3InfoSector::versionText(QByteArray("\x55\x05", 2)), QStringLiteral("5.0.0"));
    QCOMPARE(K3InfoSector::validity(QByteArray(10, '\xFF')), quint16(0));
    QCOMPARE(K3InfoSector::bootMode(QByteArray()), 0);
}

void TestK3Plans::versionNumbers_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QVector<uint>>("numbers");

    QTest::newRow("three numbers") << "5.6.12" << true << QVector<uint>{5, 6, 12};
    // A part above 255 still parses; fitting into a byte is not checked here.
    QTest::newRow("above a byte") << "5.6.300" << true << QVector<uint>{5, 6, 300};
    // On failure the output is left as it was, still {9}.
    QTest::newRow("two parts") << "5.6" << false << QVector<uint>{9};
    QTest::newRow("four parts") << "5.6.0.1" << false << QVector<uint>{9};
    QTest::newRow("empty part") << "5..0" << false << QVector<uint>{9};
    QTest::newRow("negative") << "5.6.-1" << false << QVector<uint>{9};
    QTest::newRow("empty") << "" << false << QVector<uint>{9};
}

void TestK3Plans::versionNumbers()
{
    QFETCH(QString, version);
    QFETCH(bool, valid);
    QFETCH(QVector<uint>, numbers);
    QVector<uint> parsed{9};
    QCOMPARE(K3FirmwarePlan::parseVersion(version, &parsed), valid);
    QCOMPARE(parsed, numbers);
}

QTEST_MAIN(TestK3Plans)
#include "tst_k3plans.moc"
