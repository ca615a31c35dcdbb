// The simulated K3 bootloader: command replies, NOR flash rules, protected bootloader sector,
// adapter profiles and injected protocol faults.
#include "BootloaderReport.h"
#include "K3Bootloader.h"

#include <QtEndian>
#include <QtTest>
#include <thread>

using Report = BootloaderReport;

// Drives a K3Bootloader adapter through 64-byte reports built by BootloaderReport. A request
// carries a command, an address, a length and data. Each reply holds a code at offset 0, the
// echoed address and length at 4 and 8, and data from 12. The tests check that reads and writes
// stay inside flash and within 52 data bytes, and that writes only clear bits. They also check
// that sector 0 and the hardware block at 0x08003FC0 resist changes, how profiles lay out flash
// for old and new versions, and that injected faults distort replies until cleared.
class TestK3Bootloader : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void writesFollowNorRules();
    void erase_data();
    void erase();
    void statusAndReboot();
    void profiles_data();
    void profiles();
    void faults();
    void concurrentWriters();
};

void TestK3Bootloader::reads_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("served");

    // A report's 12 header bytes leave 52 for data, the largest read served. Flash ends at
    // 0x08100000, so four bytes from 0x080FFFFC reach the end exactly while eight cross it.
    QTest::newRow("hardware block") << 0x08003FC0u << 52u << true;
    QTest::newRow("one byte") << 0x08004000u << 1u << true;
    QTest::newRow("last bytes of flash") << 0x080FFFFCu << 4u << true;
    QTest::newRow("more than 52 bytes") << 0x08004000u << 53u << false;
    QTest::newRow("past the end of flash") << 0x080FFFFCu << 8u << false;
    QTest::newRow("below flash") << 0x07FFFFF0u << 4u << false;
}

void TestK3Bootloader::reads()
{
    QFETCH(quint32, address);
    QFETCH(quint32, length);
    QFETCH(bool, served);

    K3Bootloader adapter;
    const QByteArray reply = Report::answer(adapter, Report::request(0x56, address, length));
    // Every reply is a full report, and it echoes the address and length whether or not the read
    // is served.
    QCOMPARE(reply.size(), 64);
    QCOMPARE(Report::field(reply, 0), served ? 0x58u : K3Bootloader::Nak);
    QCOMPARE(Report::field(reply, 4), address);
    QCOMPARE(Report::field(reply, 8), length);
    if (served)
        QCOMPARE(reply.mid(12, int(length)), adapter.flash(address, int(length)));
}

void TestK3Bootloader::writesFollowNorRules()
{
    K3Bootloader adapter;
    const quint32 address = 0x08060000; // erased space behind the firmware
    QCOMPARE(adapter.flash(address, 4), QByteArray(4, '\xFF'));

    // A write onto erased bytes stores them as given. The reply echoes the bytes read back and
    // leaves the rest of its data zero.
    QByteArray reply = Report::answer(adapter, Report::request(0x57, address, 4, QByteArray::fromHex("f0f00f0f")));
    QCOMPARE(Report::field(reply, 0), 0x58u);
    QCOMPARE(reply.mid(12, 4), QByteArray::fromHex("f0f00f0f"));
    QCOMPARE(reply.mid(16, 4), QByteArray(4, '\0'));

    // Written again without an erase: bits only clear, and the read-back tells.
    reply = Report::answer(adapter, Report::request(0x57, address, 4, QByteArray::fromHex("ff0fffff")));
    // Each new byte is ANDed with the old one: f0&ff=f0, f0&0f=00, 0f&ff=0f and 0f&ff=0f, giving
    // f0000f0f.
    QCOMPARE(reply.mid(12, 4), QByteArray::fromHex("f0000f0f"));
    QCOMPARE(adapter.flash(address, 4), QByteArray::fromHex("f0000f0f"));

    // The bootloader sector and the hardware block cannot be written.
    const QByteArray block = adapter.flash(0x08003FC0, 64);
    reply = Report::answer(adapter, Report::request(0x57, 0x08003FC0, 4, QByteArray(4, '\0')));
    QCOMPARE(Report::field(reply, 0), K3Bootloader::Nak);
    QCOMPARE(adapter.flash(0x08003FC0, 64), block);

    // More than a report carries.
    reply = Report::answer(adapter, Report::request(0x57, address + 8, 53, QByteArray(52, '\0')));
    // A 53-byte write is refused outright, so even its first four bytes stay erased.
    QCOMPARE(Report::field(reply, 0), K3Bootloader::Nak);
    QCOMPARE(adapter.flash(address + 8, 4), QByteArray(4, '\xFF'));
}

void TestK3Bootloader::erase_data()
{
    QTest::addColumn<QByteArray>("sectors");
    QTest::addColumn<bool>("done");

    // Sector numbers travel one per byte, and 0x0B is the highest one accepted.
    QTest::newRow("information sector") << QByteArray("\x01", 1) << true;
    QTest::newRow("records") << QByteArray("\x02\x03\x04\x05", 4) << true;
    QTest::newRow("last sector") << QByteArray("\x0B", 1) << true;
    // A list naming sector 0, or a sector past 0x0B, is refused as a whole together with its valid
    // sectors; an empty list is refused too.
    QTest::newRow("bootloader refused") << QByteArray("\x01\x00", 2) << false;
    QTest::newRow("no such sector") << QByteArray("\x06\x0C", 2) << false;
    QTest::newRow("empty list") << QByteArray() << false;
}

void TestK3Bootloader::erase()
{
    QFETCH(QByteArray, sectors);
    QFETCH(bool, done);

    K3Bootloader adapter;
    // Sectors 1 onward are zeroed so that an erase shows as 0xFF, while sector 0 is left as it is.
    for (int s = 1; s < K3Bootloader::SectorCount; ++s)
        adapter.setFlash(K3Bootloader::sectorAddress(s), QByteArray(K3Bootloader::sectorSize(s), '\0'));
    const QByteArray before = adapter.dump();
    const QByteArray reply = Report::answer(adapter, Report::request(0x55, 0, quint32(sectors.size()), sectors));
    QCOMPARE(Report::field(reply, 0), done ? 0x59u : K3Bootloader::Nak);
    // The erase request is recorded in the history even when it is refused.
    QCOMPARE(adapter.eraseHistory(), QList<QByteArray>{sectors});
    for (int s = 0; s < K3Bootloader::SectorCount; ++s) {
        const bool erased = done && sectors.contains(char(s));
        const QByteArray now = adapter.flash(K3Bootloader::sectorAddress(s), K3Bootloader::sectorSize(s));
        // The dump starts at FlashBase, so a sector's offset in it is its address minus FlashBase.
        const int offset = int(K3Bootloader::sectorAddress(s) - K3Bootloader::FlashBase);
        QVERIFY2(now == (erased ? QByteArray(now.size(), '\xFF') : before.mid(offset, now.size())),
                 qPrintable(QStringLiteral("sector %1").arg(s)));
    }
}

void TestK3Bootloader::statusAndReboot()
{
    K3Bootloader adapter;
    // The run status set here comes back in the status reply from offset 12.
    adapter.setRunStatus(QByteArray::fromHex("02030405"));
    const QByteArray status = Report::answer(adapter, Report::request(0x5D, 0, 4));
    QCOMPARE(Report::field(status, 0), 0x5Du);
    QCOMPARE(Report::field(status, 8), 4u);
    QCOMPARE(status.mid(12, 4), QByteArray::fromHex("02030405"));

    // The reboot command gets no reply and only raises the reboot count. An unknown command gets
    // Nak, yet the log keeps all three codes.
    QVERIFY(adapter.handleOutputReport(Report::request(0x61, 0, 4)).isEmpty());
    QCOMPARE(adapter.rebootCount(), 1);
    QCOMPARE(Report::replyCode(adapter, Report::request(0x42, 0, 0)), K3Bootloader::Nak);
    QCOMPARE(adapter.commandLog(), (QList<quint32>{0x5D, 0x61, 0x42}));
}

void TestK3Bootloader::profiles_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<quint32>("firmwareAddress");
    QTest::addColumn<quint16>("mark");

    // Versions below 5.5 put the firmware at 0x08020000 and mark records with 0xAA55. From 5.5 on,
    // a higher major included, the firmware moves to 0x08040000 and records use 0x55AA.
    QTest::newRow("old layout") << "5.4.9" << 0x08020000u << quint16(0xAA55);
    QTest::newRow("new layout") << "5.5.0" << 0x08040000u << quint16(0x55AA);
    QTest::newRow("major above 5") << "6.0.1" << 0x08040000u << quint16(0x55AA);
}

void TestK3Bootloader::profiles()
{
    QFETCH(QString, version);
    QFETCH(quint32, firmwareAddress);
    QFETCH(quint16, mark);

    K3Bootloader::Profile profile;
    profile.version = version;
    profile.serial = QByteArray::fromHex("00112233445566778899aabb");
    profile.firmwareSize = 1000;
    profile.bootMode = 4;
    K3Bootloader adapter(profile);

    // The hardware block holds 0x55, then the 12 serial bytes, then 0xAA in its last byte.
    const QByteArray block = adapter.flash(0x08003FC0, 64);
    QCOMPARE(quint8(block.at(0)), quint8(0x55));
    QCOMPARE(block.mid(1, 12), profile.serial);
    QCOMPARE(quint8(block.at(63)), quint8(0xAA));
    // The information sector keeps the version numbers in bytes 1 to 3 and the firmware address
    // and size as little-endian words at 4 and 8. It also holds 0xAA55 at 0x40 and the boot mode
    // at 0x82.
    const QByteArray info = adapter.flash(0x08004000, 0x4000);
    const QStringList parts = version.split('.');
    for (int i = 0; i < 3; ++i)
        QCOMPARE(int(quint8(info.at(1 + i))), parts.at(i).toInt());
    QCOMPARE(qFromLittleEndian<quint32>(info.constData() + 4), firmwareAddress);
    QCOMPARE(qFromLittleEndian<quint32>(info.constData() + 8), 1000u);
    QCOMPARE(qFromLittleEndian<quint16>(info.constData() + 0x40), quint16(0xAA55));
    QCOMPARE(int(info.at(0x82)), 4);
    // An 0xAA55 mark follows the firmware, here 1000 bytes after its start.
    QCOMPARE(qFromLittleEndian<quint16>(adapter.flash(firmwareAddress + 1000, 2).constData()), quint16(0xAA55));
    // The records at 0x08008000 and 0x08010000 carry the layout's mark at offset 64.
    QCOMPARE(qFromLittleEndian<quint16>(adapter.flash(0x08008000 + 64, 2).constData()), mark);
    QCOMPARE(qFromLittleEndian<quint16>(adapter.flash(0x08010000 + 64, 2).constData()), mark);
    // Sector 5 holds a record in the new layout and the firmware's start in the old.
    QCOMPARE(adapter.flash(0x08020000, 2) == QByteArray("\x42\x00", 2), mark == 0x55AA);
}

void TestK3Bootloader::faults()
{
    K3Bootloader adapter;
    // With a count of 1 the first erase still succeeds and the next is refused, leaving the zeroed
    // bytes in place.
    adapter.setFault(K3Bootloader::EraseRefused, 1);
    QCOMPARE(Report::replyCode(adapter, Report::request(0x55, 0, 1, "\x07")), 0x59u);
    adapter.setFlash(0x08060000, QByteArray(4, '\0'));
    QCOMPARE(Report::replyCode(adapter, Report::request(0x55, 0, 1, "\x07")), K3Bootloader::Nak);
    QCOMPARE(adapter.flash(0x08060000, 4), QByteArray(4, '\0'));

    // With ReadBackDiffers, the byte written as 0x12 is stored as 0x13, and the reply reports that
    // stored value.
    adapter.setFault(K3Bootloader::ReadBackDiffers);
    QByteArray reply = Report::answer(adapter, Report::request(0x57, 0x08070000, 2, QByteArray::fromHex("1234")));
    QCOMPARE(reply.mid(12, 2), QByteArray::fromHex("1334"));
    QCOMPARE(adapter.flash(0x08070000, 2), QByteArray::fromHex("1334"));

    // WrongHeader keeps the read's reply code but shifts the echoed address by 52, and it makes
    // the status command fail.
    adapter.setFault(K3Bootloader::WrongHeader);
    reply = Report::answer(adapter, Report::request(0x56, 0x08070000, 2));
    QCOMPARE(Report::field(reply, 0), 0x58u);
    QCOMPARE(Report::field(reply, 4), 0x08070000u + 52);
    QCOMPARE(Report::replyCode(adapter, Report::request(0x5D, 0, 4)), K3Bootloader::Nak);

    // After clearFaults, erases, writes and echoed addresses behave normally again.
    adapter.clearFaults();
    QCOMPARE(Report::replyCode(adapter, Report::request(0x55, 0, 1, "\x07")), 0x59u);
    reply = Report::answer(adapter, Report::request(0x57, 0x08070000, 2, QByteArray::fromHex("1234")));
    QCOMPARE(reply.mid(12, 2), QByteArray::fromHex("1234"));
    QCOMPARE(Report::field(reply, 4), 0x08070000u);
}

void TestK3Bootloader::concurrentWriters()
{
    K3Bootloader adapter;
    // Sectors 8 and 9 are erased first, since writes can only clear bits.
    Report::answer(adapter, Report::request(0x55, 0, 2, "\x08\x09"));
    // Each thread writes 500 full 52-byte reports back to back into its own sector.
    auto writer = [&adapter](quint32 base, char value) {
        for (int i = 0; i < 500; ++i)
            adapter.handleOutputReport(Report::request(0x57, base + quint32(i) * 52, 52, QByteArray(52, value)));
    };
    std::thread first(writer, K3Bootloader::sectorAddress(8), char(0x11));
    std::thread second(writer, K3Bootloader::sectorAddress(9), char(0x22));
    first.join();
    second.join();
    QCOMPARE(adapter.flash(K3Bootloader::sectorAddress(8), 500 * 52), QByteArray(500 * 52, '\x11'));
    QCOMPARE(adapter.flash(K3Bootloader::sectorAddress(9), 500 * 52), QByteArray(500 * 52, '\x22'));
    // The 1001 commands are the erase plus 500 writes per thread, so no report was lost.
    QCOMPARE(adapter.commandCount(), 1001);
}

QTEST_MAIN(TestK3Bootloader)
#include "tst_k3bootloader.moc"
