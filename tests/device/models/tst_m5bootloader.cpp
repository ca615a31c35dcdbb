// The simulated M5 bootloader: its three commands, the unique identifier, NOR flash rules, the
// profile it installs, injected faults, and the simulator's operator commands for it.
#include "BootloaderReport.h"
#include "M5Bootloader.h"
#include "SimulatorCommands.h"
#include "SimulatorServer.h"
#include "VirtualBus.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using Report = BootloaderReport;
// Refusal code a reply carries in its first field; every refused request in these tests is checked
// against it.
constexpr quint32 Nak = M5Bootloader::Nak;

// Each slot builds its own adapter, so no flash, fault or identifier state carries over from one
// test case to the next.
class TestM5Bootloader : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void writesFollowNorRules();
    void erasesBySectorSize();
    void knowsOnlyThreeCommands_data();
    void knowsOnlyThreeCommands();
    void profile();
    void faults();
    void operatorCommands();
};

// Replies are 64 bytes with a 12-byte header, so at most 52 bytes are served. The identifier
// covers 0x1FFF7A10 to 0x1FFF7A1B: 0x1FFF7A18 plus 4 ends exactly at its end, while plus 5 runs
// one byte past it. Flash ends at 0x08100000, which is why 0x080FFFFC plus 4 is served and plus 8
// is not.
void TestM5Bootloader::reads_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("served");

    QTest::newRow("unique identifier") << 0x1FFF7A10u << 12u << true;
    QTest::newRow("identifier tail") << 0x1FFF7A18u << 4u << true;
    QTest::newRow("past the identifier") << 0x1FFF7A18u << 5u << false;
    // Starts one byte before the identifier; the read is refused even though its second byte lies
    // inside it.
    QTest::newRow("before the identifier") << 0x1FFF7A0Fu << 2u << false;
    QTest::newRow("factory block") << 0x08003FC0u << 52u << true;
    QTest::newRow("last bytes of flash") << 0x080FFFFCu << 4u << true;
    QTest::newRow("past the end of flash") << 0x080FFFFCu << 8u << false;
    QTest::newRow("more than 52 bytes") << 0x08004000u << 53u << false;
}

void TestM5Bootloader::reads()
{
    QFETCH(quint32, address);
    QFETCH(quint32, length);
    QFETCH(bool, served);

    // A known identifier pattern lets identifier reads be compared byte for byte with the profile.
    M5Bootloader::Profile profile;
    profile.uniqueId = QByteArray::fromHex("00112233445566778899aabb");
    M5Bootloader adapter(profile);
    const QByteArray reply = Report::answer(adapter, Report::request(0x56, address, length));
    QCOMPARE(reply.size(), 64);
    QCOMPARE(Report::field(reply, 0), served ? 0x58u : Nak);
    // The header echoes address and length whether or not the read was served.
    QCOMPARE(Report::field(reply, 4), address);
    QCOMPARE(Report::field(reply, 8), length);
    if (served) {
        // Identifier reads take bytes from the profile by offset, so 0x1FFF7A18 gives offset 8 and
        // the last 4 bytes; any other address is compared with the simulated flash.
        const QByteArray expected = address >= 0x1FFF7A10u
            ? profile.uniqueId.mid(int(address - 0x1FFF7A10u), int(length))
            : adapter.flash(address, int(length));
        QCOMPARE(reply.mid(12, int(length)), expected);
        // The unused part of the 52-byte payload is zero-filled; a 4-byte read leaves 48 zero
        // bytes.
        QCOMPARE(reply.mid(12 + int(length)), QByteArray(52 - int(length), '\0'));
    }
}

void TestM5Bootloader::writesFollowNorRules()
{
    M5Bootloader adapter;
    // Starts from fully erased flash so the first write lands on bytes of all ones.
    adapter.eraseAll();
    // Erased flash takes any value; written flash only loses bits.
    QByteArray reply = Report::answer(adapter, Report::request(0x57, 0x08010000, 3, QByteArray("\xF0\x0F\xAA", 3)));
    QCOMPARE(Report::field(reply, 0), 0x58u);
    QCOMPARE(reply.mid(12, 3), QByteArray("\xF0\x0F\xAA", 3));
    // The second write ANDs with what is stored: 0xF0 & 0x0F = 0x00, 0x0F & 0x0F = 0x0F, 0xAA &
    // 0x55 = 0x00. The reply reports the stored result, not the requested bytes.
    reply = Report::answer(adapter, Report::request(0x57, 0x08010000, 3, QByteArray("\x0F\x0F\x55", 3)));
    QCOMPARE(reply.mid(12, 3), QByteArray("\x00\x0F\x00", 3));
    QCOMPARE(adapter.flash(0x08010000, 3), QByteArray("\x00\x0F\x00", 3));
    // Neither the bootloader sector nor the identifier can be written.
    QCOMPARE(Report::replyCode(adapter, Report::request(0x57, 0x08003FC0, 4, "abcd")), Nak);
    // Besides the Nak, the next line checks that the identifier still equals the default
    // profile's.
    QCOMPARE(Report::replyCode(adapter, Report::request(0x57, 0x1FFF7A10, 4, "abcd")), Nak);
    QCOMPARE(adapter.uniqueId(), M5Bootloader::Profile().uniqueId);
}

void TestM5Bootloader::erasesBySectorSize()
{
    M5Bootloader adapter;
    // Marker bytes sit just outside sector 4 on both sides: 0x0800FFFF before it and 0x08020000
    // after it, so an erase that is too wide would clear one of them.
    adapter.setFlash(0x0800FFFF, QByteArray(1, 'a'));
    adapter.setFlash(0x0801FFFF, QByteArray(2, 'b')); // last byte of sector 4, first of sector 5
    // Erase request: the length field counts sector numbers and the data lists them. Success is
    // answered with 0x59, not the 0x58 used for reads and writes.
    const QByteArray reply = Report::answer(adapter, Report::request(0x55, 0, 1, QByteArray(1, '\x04')));
    QCOMPARE(Report::field(reply, 0), 0x59u);
    QCOMPARE(adapter.flash(0x08010000, 0x10000), QByteArray(0x10000, '\xFF'));
    QCOMPARE(adapter.flash(0x0800FFFF, 1), QByteArray("a"));
    QCOMPARE(adapter.flash(0x08020000, 1), QByteArray("b"));
    // The adapter records each accepted sector list, and only those.
    QCOMPARE(adapter.eraseHistory(), QList<QByteArray>{QByteArray(1, '\x04')});
    // Sector 0 holds the bootloader; a list naming it erases nothing.
    QCOMPARE(Report::replyCode(adapter, Report::request(0x55, 0, 2, QByteArray("\x05\x00", 2))), Nak);
    QCOMPARE(adapter.flash(0x08020000, 1), QByteArray("b"));
}

void TestM5Bootloader::knowsOnlyThreeCommands_data()
{
    QTest::addColumn<quint32>("command");
    QTest::newRow("run status") << 0x5Du;
    QTest::newRow("reboot") << 0x61u;
    QTest::newRow("zero") << 0u;
}

// Any command other than read, write and erase gets a Nak, and the full dump taken before must be
// unchanged afterwards.
void TestM5Bootloader::knowsOnlyThreeCommands()
{
    QFETCH(quint32, command);
    M5Bootloader adapter;
    const QByteArray before = adapter.dump();
    QCOMPARE(Report::replyCode(adapter, Report::request(command, 0, 4)), Nak);
    QVERIFY(adapter.dump() == before);
}

void TestM5Bootloader::profile()
{
    M5Bootloader::Profile profile;
    profile.version = "3.10.200";
    profile.applicationSize = 70000;
    profile.applicationFill = 9;
    M5Bootloader adapter(profile);
    // The 70000-byte application is installed at 0x08010000, and flash right after it stays
    // erased.
    const QByteArray app = adapter.flash(0x08010000, 70000);
    QCOMPARE(app, M5Bootloader::application(profile));
    QCOMPARE(quint8(app.at(1)), quint8(3 + 9));
    QCOMPARE(adapter.flash(0x08010000 + 70000, 16), QByteArray(16, '\xFF'));

    // Information block at 0x08004000: 0x55 start mark, application address at byte 1, version
    // bytes at 5 to 7 (3.10.200 gives 03 0A C8), size at byte 8, MD5 of the application at 12 to
    // 27, zeros, and 0xAA in byte 255.
    const QByteArray block = adapter.flash(0x08004000, 256);
    QCOMPARE(quint8(block.at(0)), quint8(0x55));
    QCOMPARE(Report::field(block, 1), 0x08010000u);
    QCOMPARE(block.mid(5, 3), QByteArray("\x03\x0a\xc8", 3));
    QCOMPARE(Report::field(block, 8), 70000u);
    QCOMPARE(block.mid(12, 16), QCryptographicHash::hash(app, QCryptographicHash::Md5));
    QCOMPARE(block.mid(28, 227), QByteArray(227, '\0'));
    QCOMPARE(quint8(block.at(255)), quint8(0xAA));
    QCOMPARE(adapter.flash(0x08004100, 16), QByteArray(16, '\xFF'));
}

void TestM5Bootloader::faults()
{
    M5Bootloader adapter;
    const QByteArray block = adapter.flash(0x08004000, 256);
    // With the fault set, the erase of sector 1 is refused and the 256 bytes at 0x08004000 stay as
    // they were.
    adapter.setFault(M5Bootloader::EraseRefused);
    QCOMPARE(Report::replyCode(adapter, Report::request(0x55, 0, 1, QByteArray(1, '\x01'))), Nak);
    QCOMPARE(adapter.flash(0x08004000, 256), block);
    adapter.clearFaults();

    // The count 1 lets the first matching read through untouched; only the second reply carries a
    // different address.
    adapter.setFault(M5Bootloader::WrongHeader, 1);
    QCOMPARE(Report::field(Report::answer(adapter, Report::request(0x56, 0x08004000, 8)), 4), 0x08004000u);
    QVERIFY(Report::field(Report::answer(adapter, Report::request(0x56, 0x08004000, 8)), 4) != 0x08004000u);
    adapter.clearFaults();

    adapter.eraseAll();
    // The written data is not echoed back, yet the reply still matches what the flash now holds.
    adapter.setFault(M5Bootloader::ReadBackDiffers);
    const QByteArray reply = Report::answer(adapter, Report::request(0x57, 0x08010000, 4, "abcd"));
    QVERIFY(reply.mid(12, 4) != QByteArray("abcd"));
    QCOMPARE(reply.mid(12, 4), adapter.flash(0x08010000, 4));
}

void TestM5Bootloader::operatorCommands()
{
    QTemporaryDir dir;
    VirtualBus bus;
    SimulatorServer server(&bus);
    SimulatorCommands commands(&bus, &server);
    QSignalSpy plugged(&bus, &VirtualBus::plugged);

    // The operator plugs an adapter by version and a 24-hex-digit identifier. The third signal
    // argument is 46193 (0xB471), which also appears in the listing; version 2.0.15 lands at
    // 0x08004005 as 02 00 0F.
    QVERIFY(commands.execute("plug M5 2.0.15 a1a2a3a4a5a6a7a8a9aaabac").startsWith("ok"));
    QCOMPARE(plugged.count(), 1);
    QCOMPARE(plugged.at(0).at(2).toDouble(), 46193.0);
    auto m5 = std::dynamic_pointer_cast<M5Bootloader>(bus.adapter(bus.ids().at(0)));
    QVERIFY(m5);
    QCOMPARE(m5->uniqueId(), QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"));
    QCOMPARE(m5->flash(0x08004005, 3), QByteArray("\x02\x00\x0f", 3));
    QVERIFY(commands.execute("list").contains("M5 0e3a:b471"));

    const QString file = dir.filePath("m5.bin");
    // The dump file must match the adapter's own dump exactly.
    QVERIFY(commands.execute("dump " + file).startsWith("ok"));
    QFile dumped(file);
    QVERIFY(dumped.open(QIODevice::ReadOnly));
    QCOMPARE(dumped.readAll(), m5->dump());

    // Operator fault names reach the plugged adapter; "fault none" clears them, so the same erase
    // then succeeds with 0x59.
    QVERIFY(commands.execute("fault erase-refused").startsWith("ok"));
    QCOMPARE(Report::replyCode(*m5, Report::request(0x55, 0, 1, QByteArray(1, '\x01'))), Nak);
    QVERIFY(commands.execute("fault none").startsWith("ok"));
    QCOMPARE(Report::replyCode(*m5, Report::request(0x55, 0, 1, QByteArray(1, '\x01'))), 0x59u);

    // A malformed version and a 2-byte identifier are both refused, and the bus still holds only
    // the first adapter.
    QVERIFY(commands.execute("plug M5 1.x").startsWith("error:"));
    QVERIFY(commands.execute("plug M5 1.0.0 0123").startsWith("error:"));
    QCOMPARE(bus.ids().size(), 1);
}

QTEST_MAIN(TestM5Bootloader)
#include "tst_m5bootloader.moc"
