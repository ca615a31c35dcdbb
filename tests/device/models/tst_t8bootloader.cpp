// The simulated T8: its report layout, range erase, protected regions, boot flag and identifier
// area in upgrade mode; in normal operation, the restart that brings it back on the bus as its
// bootloader; and the simulator's operator commands for both.
#include "SimulatorCommands.h"
#include "SimulatorServer.h"
#include "T8Application.h"
#include "T8Bootloader.h"
#include "VirtualBus.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {
// The refusal code; every reply's code() is compared with it or with the success codes 0x58, 0x59,
// 0x5B and 0x5D.
constexpr quint32 Nak = T8Bootloader::Nak;
// Start of the information block, 256 bytes above the hardware block at 0x08004000, and start of
// the application region.
constexpr quint32 Info = 0x08004100;
constexpr quint32 App = 0x08005000;

// A T8 request as the host writes it: report id, 0x04, code, address, 16-bit count, data.
QByteArray request(quint8 code, quint32 address, quint16 count, const QByteArray &data = QByteArray(),
                   quint8 marker = 0x04)
{
    // 65 bytes: byte 0 is the report id left at zero, then marker, code, address at 3..6 and count
    // at 7..8, both little-endian, and data from 9; replace() overwrites in place, so the report
    // stays 65 bytes for data up to 56 bytes.
    QByteArray report(65, '\0');
    // The marker parameter lets a test send reports in another layout, as the K3 row does with
    // 0x56.
    report[1] = char(marker);
    report[2] = char(code);
    qToLittleEndian<quint32>(address, report.data() + 3);
    qToLittleEndian<quint16>(count, report.data() + 7);
    report.replace(9, data.size(), data);
    return report;
}

QByteArray eraseRequest(quint32 start, quint32 length, quint16 count = 8)
{
    // The erase command carries start and length as eight little-endian bytes; count defaults to 8
    // to match, and another count tests refusal.
    QByteArray data(8, '\0');
    qToLittleEndian<quint32>(start, data.data());
    qToLittleEndian<quint32>(length, data.data() + 4);
    return request(0x55, 0, count, data);
}

// The fields of a reply (no report id): 0x04, code, address, count, data from byte 8.
struct Reply
{
    // Keeps how many replies came and the first of them; QList::value(0) gives an empty array when
    // the list is empty.
    explicit Reply(const QList<QByteArray> &replies)
        : count(replies.size()), bytes(replies.value(0))
    {
    }
    quint8 marker() const { return quint8(bytes.at(0)); }
    // Each field sits one byte earlier than in the request, since replies carry no report id; code
    // is widened to quint32 to compare with Nak and the unsigned literals.
    quint32 code() const { return quint8(bytes.at(1)); }
    quint32 address() const { return qFromLittleEndian<quint32>(bytes.constData() + 2); }
    quint16 length() const { return qFromLittleEndian<quint16>(bytes.constData() + 6); }
    QByteArray data(int n) const { return bytes.mid(8, n); }

    int count;
    QByteArray bytes;
};

Reply send(T8Bootloader &adapter, const QByteArray &report)
{
    return Reply(adapter.handleOutputReport(report));
}
} // namespace

class TestT8Bootloader : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void eraseRegion_data();
    void eraseRegion();
    void writes_data();
    void writes();
    void bootFlag();
    void foreignReports_data();
    void foreignReports();
    void restartFromNormalOperation();
    void restartAfterUnplugBringsNothingBack();
    void operatorCommands();
};

void TestT8Bootloader::reads_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("served");

    // 0x1FFFF7E8 + 32 and 0x1FFFF800 + 8 both end at 0x1FFFF808, so the 9-byte read runs one byte
    // past the identifier area and must be refused.
    QTest::newRow("identifier area") << 0x1FFFF7E8u << 32 << true;
    QTest::newRow("identifier tail") << 0x1FFFF800u << 8 << true;
    QTest::newRow("past the identifier area") << 0x1FFFF800u << 9 << false;
    QTest::newRow("hardware block") << 0x08004000u << 56 << true;
    QTest::newRow("56 bytes") << App << 56 << true;
    QTest::newRow("57 bytes") << App << 57 << false;
    // 0x080FFFFC + 8 ends four bytes past 0x08100000.
    QTest::newRow("past the end of flash") << 0x080FFFFCu << 8 << false;
}

void TestT8Bootloader::reads()
{
    QFETCH(quint32, address);
    QFETCH(int, length);
    QFETCH(bool, served);

    T8Bootloader::Profile profile;
    profile.uniqueId = QByteArray::fromHex("00112233445566778899aabb");
    T8Bootloader adapter(profile);
    const Reply reply = send(adapter, request(0x56, address, quint16(length)));
    // Served or refused, every read gets exactly one 64-byte reply echoing the requested address
    // and length; only the code tells them apart.
    QCOMPARE(reply.count, 1);
    QCOMPARE(reply.bytes.size(), 64);
    QCOMPARE(reply.marker(), quint8(0x04));
    QCOMPARE(reply.code(), served ? 0x58u : Nak);
    QCOMPARE(reply.address(), address);
    QCOMPARE(int(reply.length()), length);
    if (!served)
        return;
    // The identifier area is modeled as the 12-byte uniqueId followed by 20 zero bytes, 32 bytes
    // in all; the tail row reads offset 0x18 = 24, eight bytes that are all padding.
    const QByteArray area = profile.uniqueId + QByteArray(20, '\0');
    const QByteArray expected = address >= 0x1FFFF7E8u ? area.mid(int(address - 0x1FFFF7E8u), length)
                                                        : adapter.flash(address, length);
    QCOMPARE(reply.data(length), expected);
}

void TestT8Bootloader::eraseRegion_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("erased");

    // In refused rows the start and length columns are not used to build the expected flash, only
    // the report itself matters.
    QTest::newRow("information block") << eraseRequest(Info, 256) << Info << 256 << true;
    QTest::newRow("application") << eraseRequest(App, 6000) << App << 6000 << true;
    QTest::newRow("odd range") << eraseRequest(App + 3, 5) << App + 3 << 5 << true;
    QTest::newRow("hardware block") << eraseRequest(0x08004000, 256) << 0x08004000u << 256 << false;
    // Info - 1 for 2 bytes covers the hardware block's last byte, so a range touching a single
    // protected byte is refused as a whole.
    QTest::newRow("reaching into the hardware block") << eraseRequest(Info - 1, 2) << Info - 1 << 2 << false;
    QTest::newRow("bootloader") << eraseRequest(0x08000000, 0x4000) << 0x08000000u << 0x4000 << false;
    // 0x080FFFF0 + 0x20 ends 0x10 bytes past 0x08100000.
    QTest::newRow("past the end of flash") << eraseRequest(0x080FFFF0, 0x20) << 0x080FFFF0u << 0x10 << false;
    QTest::newRow("empty range") << eraseRequest(App, 0) << App << 16 << false;
    QTest::newRow("count not 8") << eraseRequest(App, 16, 4) << App << 16 << false;
}

void TestT8Bootloader::eraseRegion()
{
    QFETCH(QByteArray, report);
    QFETCH(quint32, start);
    QFETCH(int, length);
    QFETCH(bool, erased);

    T8Bootloader adapter;
    const QByteArray before = adapter.dump();
    const Reply reply = send(adapter, report);
    QCOMPARE(reply.count, 1);
    QCOMPARE(reply.code(), erased ? 0x59u : Nak);
    QByteArray expected = before;
    // The dump starts at 0x08000000, so start minus that base is the index; an erased range
    // becomes 0xFF.
    if (erased)
        expected.replace(int(start - 0x08000000), length, QByteArray(length, '\xFF'));
    // Exactly the range: the bytes around it keep their content.
    QVERIFY(adapter.dump() == expected);
    // Each erase command is recorded with the data its count covers, refused or not; for the
    // "count not 8" row that is the first 4 of the 8 data bytes.
    const int count = qFromLittleEndian<quint16>(report.constData() + 7);
    QCOMPARE(adapter.eraseHistory(), QList<QByteArray>{report.mid(9, count)});
}

void TestT8Bootloader::writes_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("application, 56 bytes") << App << 56 << true;
    QTest::newRow("information block") << Info << 40 << true;
    QTest::newRow("hardware block") << 0x08004000u << 4 << false;
    QTest::newRow("bootloader") << 0x08001000u << 4 << false;
    QTest::newRow("57 bytes") << App << 57 << false;
}

void TestT8Bootloader::writes()
{
    QFETCH(quint32, address);
    QFETCH(int, length);
    QFETCH(bool, accepted);

    T8Bootloader adapter;
    // Pre-filling with 0xFF makes the first write land on erased bytes; qMin caps at 56 because
    // the 57-byte row carries only 56 data bytes.
    adapter.setFlash(address, QByteArray(qMin(length, 56), '\xFF'));
    const QByteArray before = adapter.dump();
    QByteArray data(qMin(length, 56), '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(0xF0 | (i & 0x0F));
    const Reply reply = send(adapter, request(0x57, address, quint16(length), data));
    // A write answers with the read code 0x58 on success; refused writes must leave flash
    // untouched.
    QCOMPARE(reply.code(), accepted ? 0x58u : Nak);
    if (!accepted) {
        QVERIFY(adapter.dump() == before);
        return;
    }
    // The reply echoes the bytes now in flash.
    QCOMPARE(reply.data(length), data);
    QCOMPARE(adapter.flash(address, length), data);
    // NOR flash: a write only clears bits.
    const Reply again = send(adapter, request(0x57, address, quint16(length), QByteArray(length, '\x0F')));
    // 0xF3 AND 0x0F gives 0x03: the second write cannot set the high nibble back.
    QByteArray anded = data;
    for (char &byte : anded)
        byte = char(byte & 0x0F);
    QCOMPARE(again.data(length), anded);
    QCOMPARE(adapter.flash(address, length), anded);
    QVERIFY(anded != data);
}

void TestT8Bootloader::bootFlag()
{
    T8Bootloader::Profile profile;
    profile.bootFlag = 1;
    T8Bootloader adapter(profile);
    // The query returns the stored flag as the first data byte under its own code 0x5D.
    Reply query = send(adapter, request(0x5D, 0, 1));
    QCOMPARE(query.count, 1);
    QCOMPARE(query.code(), 0x5Du);
    QCOMPARE(query.data(1), QByteArray(1, '\x01'));

    // The clear command has no reply and stores the flag it carries.
    QCOMPARE(adapter.handleOutputReport(request(0x5C, 0, 1, QByteArray(1, '\0'))).size(), 0);
    // No reply at all, yet the flag from the clear command's data byte is stored, and the next
    // query reports it.
    QCOMPARE(adapter.bootFlag(), quint8(0));
    query = send(adapter, request(0x5D, 0, 1));
    QCOMPARE(query.data(1), QByteArray(1, '\0'));
}

void TestT8Bootloader::foreignReports_data()
{
    QTest::addColumn<QByteArray>("report");

    // A marker of 0x56 instead of 0x04, a code the bootloader does not know, and the restart,
    // which only the application accepts, are each refused with one Nak and no flash change.
    QTest::newRow("K3 layout") << request(0x56, App, 4, QByteArray(), 0x56);
    QTest::newRow("unknown code") << request(0x61, 0, 4);
    QTest::newRow("restart: normal operation only") << request(0x5B, 0, 1);
}

void TestT8Bootloader::foreignReports()
{
    QFETCH(QByteArray, report);
    T8Bootloader adapter;
    const QByteArray before = adapter.dump();
    const Reply reply = send(adapter, report);
    QCOMPARE(reply.count, 1);
    QCOMPARE(reply.code(), Nak);
    QVERIFY(adapter.dump() == before);
}

void TestT8Bootloader::restartFromNormalOperation()
{
    VirtualBus bus;
    auto bootloader = std::make_shared<T8Bootloader>();
    // The application is given the bus and the bootloader it brings back on restart.
    auto normal = std::make_shared<T8Application>(&bus, bootloader, 0);
    const quint64 normalId = bus.plug(normal);
    // Spies are created after the application is plugged, so its own plug is not counted.
    QSignalSpy unplugged(&bus, &VirtualBus::unplugged);
    QSignalSpy plugged(&bus, &VirtualBus::plugged);

    // Reports other than the restart get no answer.
    QCOMPARE(normal->handleOutputReport(request(0x56, App, 4)).size(), 0);
    // The restart is answered once with its own code before anything leaves the bus.
    const Reply reply(normal->handleOutputReport(request(0x5B, 0, 1)));
    QCOMPARE(reply.count, 1);
    QCOMPARE(reply.code(), 0x5Bu);
    QCOMPARE(normal->restartCount(), 1);
    // It leaves the bus only after its answer, from the bus's thread. A generous bound: it only catches a hang.
    QTRY_COMPARE_WITH_TIMEOUT(plugged.size(), 1, 30000);
    QCOMPARE(unplugged.size(), 1);
    // Signal argument 0 is the adapter id and argument 2 the product id, passed as a double.
    QCOMPARE(unplugged.at(0).at(0).toULongLong(), normalId);
    QCOMPARE(unplugged.at(0).at(2).toDouble(), double(0xB274));
    QCOMPARE(plugged.at(0).at(2).toDouble(), double(0xB275));
    QCOMPARE(bus.ids().size(), 1);
    // Only the bootloader instance given to the application remains; the cast lets its pointer
    // compare with the bus's base-class pointer.
    QCOMPARE(bus.adapter(bus.ids().at(0)), std::static_pointer_cast<VirtualAdapter>(bootloader));
}

void TestT8Bootloader::restartAfterUnplugBringsNothingBack()
{
    VirtualBus bus;
    auto bootloader = std::make_shared<T8Bootloader>();
    auto normal = std::make_shared<T8Application>(&bus, bootloader, 0);
    const quint64 id = bus.plug(normal);
    QCOMPARE(normal->handleOutputReport(request(0x5B, 0, 1)).size(), 1);
    // The first application is unplugged after its restart answer but before its swap can run.
    bus.unplug(id);
    // A second restart from a still-plugged adapter marks when the first one has run.
    auto other = std::make_shared<T8Application>(&bus, std::make_shared<T8Bootloader>(), 0);
    bus.plug(other);
    // Created after the second application is plugged, so only the plug caused by its restart is
    // counted.
    QSignalSpy plugged(&bus, &VirtualBus::plugged);
    QCOMPARE(other->handleOutputReport(request(0x5B, 0, 1)).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(plugged.size(), 1, 30000);
    QCOMPARE(bus.ids().size(), 1);
    // The single adapter left is the second application's bootloader, so the unplugged
    // application's restart plugged nothing.
    QVERIFY(bus.adapter(bus.ids().at(0)) != bootloader);
}

void TestT8Bootloader::operatorCommands()
{
    // Gives the dump command a file path that is removed when the test ends.
    QTemporaryDir dir;
    VirtualBus bus;
    SimulatorServer server(&bus);
    SimulatorCommands commands(&bus, &server);

    QVERIFY(commands.execute("plug T8 2.3.4 a1a2a3a4a5a6a7a8a9aaabac").startsWith("ok"));
    // The last id is taken as the adapter just plugged.
    auto t8 = std::dynamic_pointer_cast<T8Bootloader>(bus.adapter(bus.ids().last()));
    QVERIFY(t8);
    QCOMPARE(t8->productId(), quint16(0xB275));
    // The version given to the plug command lands as the bytes 2, 3, 4 at Info + 5, and the given
    // identifier is served from 0x1FFFF7E8.
    QCOMPARE(t8->flash(Info + 5, 3), QByteArray("\x02\x03\x04", 3));
    QCOMPARE(send(*t8, request(0x56, 0x1FFFF7E8, 12)).data(12), QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"));
    QVERIFY(commands.execute("fault erase-refused").startsWith("ok"));
    // The fault makes the next erase refused; "fault none" restores normal answers.
    QCOMPARE(send(*t8, eraseRequest(App, 16)).code(), Nak);
    QVERIFY(commands.execute("fault none").startsWith("ok"));
    QCOMPARE(send(*t8, eraseRequest(App, 16)).code(), 0x59u);

    QVERIFY(commands.execute("plug T8V1 2.0.0").startsWith("ok"));
    QVERIFY(commands.execute("list").contains("T8V1 0e3a:b270"));

    QVERIFY(commands.execute("plug T8APP 2.2.2").startsWith("ok"));
    QVERIFY(commands.execute("list").contains("T8APP 0e3a:b274"));
    auto normal = std::dynamic_pointer_cast<T8Application>(bus.adapter(bus.ids().last()));
    QVERIFY(normal);
    QSignalSpy plugged(&bus, &VirtualBus::plugged);
    normal->handleOutputReport(request(0x5B, 0, 1));
    QTRY_COMPARE_WITH_TIMEOUT(plugged.size(), 1, 30000);
    // The restarted adapter is still known, as a T8 in upgrade mode, and its flash can be dumped.
    const QString list = commands.execute("list");
    // After the restart the list shows the bootloader under the new id and no longer the
    // application.
    QVERIFY2(list.contains(QString("#%1 T8 0e3a:b275").arg(bus.ids().last())), qPrintable(list));
    QVERIFY(!list.contains("T8APP"));
    const QString file = dir.filePath("t8.bin");
    QVERIFY(commands.execute("dump " + file).startsWith("ok"));
    QFile dumped(file);
    QVERIFY(dumped.open(QIODevice::ReadOnly));
    // The dumped bootloader carries the application's version 2.2.2 at Info + 5, so the restarted
    // adapter keeps the flash the application had.
    QCOMPARE(dumped.readAll().mid(int(Info - 0x08000000) + 5, 3), QByteArray("\x02\x02\x02", 3));

    // A malformed version and an unknown model are both rejected with an "error:" answer.
    QVERIFY(commands.execute("plug T8 2.x").startsWith("error:"));
    QVERIFY(commands.execute("plug T9").startsWith("error:"));
}

QTEST_MAIN(TestT8Bootloader)
#include "tst_t8bootloader.moc"
