/*
 * Drives BridgeUSB over a SimulatedHidTransport on a VirtualBus, with an EchoAdapter that answers
 * each report by echoing its body. Tagged reports tie every reply to its request. This lets the
 * tests check report-id handling, failure after unplug, the single open retry and interface
 * selection. It also checks that concurrent exchanges, or write/read pairs under ChannelLock,
 * never receive each other's replies. Further tests cover reply timeouts, spare replies being
 * discarded, a device that vanishes mid-session, a blocked read ended by unplug, and the shared
 * instance behind BaseDevice's static calls.
 */
#include "BaseDevice.h"
#include "BridgeUSB.h"
#include "EchoAdapter.h"
#include "SimulatedHidTransport.h"
#include "VirtualBus.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

namespace {

// The ids the adapter is plugged under; readRestoresReportId passes the same two values written in
// decimal.
constexpr quint16 Vid = 0x0E3A;
constexpr quint16 PidK3 = 0xB373;

// Counts open attempts on the way to the simulated bus.
class CountingTransport : public SimulatedHidTransport
{
public:
    using SimulatedHidTransport::SimulatedHidTransport;
    // Counts each open before passing it on, so openRetriesOnce can check that a failed first open
    // is tried exactly once more.
    bool open(quint16 v, quint16 p, int i) override
    {
        ++opens;
        return SimulatedHidTransport::open(v, p, i);
    }
    int opens = 0;
};

// A command report whose body carries a tag the echo adapter sends back.
QByteArray taggedReport(quint32 tag)
{
    // Byte 0 stays 0 as the report id. Bytes 1..4 hold the tag little-endian and bytes 5..62 are
    // filled from it, so different tags give different bodies. For tag 7, byte 1 is 7, bytes 2..4
    // are 0, and byte 5 is 5 ^ 7 = 2.
    QByteArray report(BridgeUSB::ReportSize, '\0');
    for (int i = 0; i < 4; ++i)
        report[1 + i] = char((tag >> (8 * i)) & 0xFF);
    for (int i = 5; i < 63; ++i)
        report[i] = char(i ^ tag);
    return report;
}

// Replies echo bytes 1..62 of the request; byte 64 is the adapter's counter.
bool isReplyTo(const QByteArray &reply, const QByteArray &request)
{
    // A reply matches only if it is a full-size report with id 0 and the same bytes 1..62; byte 63
    // is not compared.
    return reply.size() == BridgeUSB::ReportSize && reply.at(0) == 0 && reply.mid(1, 62) == request.mid(1, 62);
}

} // namespace

class TestBridgeUSB : public QObject
{
    Q_OBJECT
private:
    // One bus with one echo adapter plugged in. The transport counts opens, and id keeps the plug
    // handle so tests can unplug and replug the same adapter.
    struct Rig
    {
        VirtualBus bus;
        std::shared_ptr<EchoAdapter> adapter = std::make_shared<EchoAdapter>(Vid, PidK3);
        std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>(&bus);
        // Members are built in declaration order, so transport already exists when the bridge
        // takes it.
        BridgeUSB bridge{transport};
        quint64 id = 0;
        Rig() { id = bus.plug(adapter); }
    };

private slots:
    void readRestoresReportId()
    {
        Rig rig;
        QVERIFY(rig.bridge.open(3642, 45939, -1));
        const QByteArray request = taggedReport(7);
        QVERIFY(rig.bridge.writeCMDData(request));
        // The reply comes back as 65 bytes with id 0 at byte 0. The counter byte is 1 after this
        // first report.
        const QByteArray reply = rig.bridge.readCMDData(65);
        QCOMPARE(reply.size(), 65);
        QCOMPARE(reply.at(0), '\0');
        QVERIFY(isReplyTo(reply, request));
        QCOMPARE(quint8(reply.at(64)), quint8(1));
    }

    // After unplug, write, read and exchange each fail with their warning. Exchange is expected to
    // log only the write warning, since it stops at the failed write.
    void failuresAfterUnplug()
    {
        Rig rig;
        QVERIFY(rig.bridge.open(Vid, PidK3, -1));
        rig.bus.unplug(rig.id);
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB writeCMDData write error !!! 65");
        QVERIFY(!rig.bridge.writeCMDData(taggedReport(1)));
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB readCMDData read error !!!");
        QVERIFY(rig.bridge.readCMDData(65).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB writeCMDData write error !!! 65");
        QVERIFY(rig.bridge.exchange(taggedReport(2)).isEmpty());
    }

    void openRetriesOnce_data()
    {
        QTest::addColumn<int>("plugAfterMs");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent throughout") << -1 << false;
        QTest::newRow("plugged during the wait") << 100 << true;
    }
    // With the adapter absent, the first open fails and the bridge waits, then tries once more. A
    // plug at 100 ms lets the second try succeed. In both rows the transport sees exactly two
    // opens.
    void openRetriesOnce()
    {
        QFETCH(int, plugAfterMs);
        QFETCH(bool, expected);
        Rig rig;
        rig.bus.unplug(rig.id);
        if (plugAfterMs >= 0)
            QTimer::singleShot(plugAfterMs, &rig.bus, [&rig] { rig.bus.plug(rig.adapter); });
        QTest::ignoreMessage(QtInfoMsg, "BridgeUSB open try onec more... e3a b373");
        QCOMPARE(rig.bridge.open(Vid, PidK3, -1), expected);
        QCOMPARE(rig.transport->opens, 2);
        QCOMPARE(rig.transport->isOpen(), expected);
    }

    void openSelectsInterface_data()
    {
        QTest::addColumn<int>("adapterInterface");
        QTest::addColumn<int>("interfaceCount");
        QTest::addColumn<int>("requested");
        QTest::addColumn<bool>("expected");
        QTest::newRow("single, reported 0, asked -1") << 0 << 1 << -1 << true;
        QTest::newRow("single, reported -1, asked -1") << -1 << 1 << -1 << true;
        QTest::newRow("single, asked 0") << 0 << 1 << 0 << true;
        QTest::newRow("single, asked 1") << 0 << 1 << 1 << false;
        QTest::newRow("composite, asked -1") << 1 << 2 << -1 << false;
        QTest::newRow("composite, asked 1") << 1 << 2 << 1 << true;
    }
    // Requesting -1 accepts a single-interface adapter whether it reports 0 or -1, but not a
    // composite one. An explicit number must match the adapter's interface. A retry delay of 0
    // keeps the failing rows from waiting.
    void openSelectsInterface()
    {
        QFETCH(int, adapterInterface);
        QFETCH(int, interfaceCount);
        QFETCH(int, requested);
        QFETCH(bool, expected);
        VirtualBus bus;
        bus.plug(std::make_shared<EchoAdapter>(Vid, PidK3, adapterInterface, interfaceCount));
        auto transport = std::make_shared<SimulatedHidTransport>(&bus);
        BridgeUSB bridge(transport);
        bridge.setRetryDelay(0);
        QCOMPARE(bridge.open(Vid, PidK3, requested), expected);
        if (expected)
            QVERIFY(isReplyTo(bridge.exchange(taggedReport(3)), taggedReport(3)));
    }

    void exchangesNeverInterleave_data()
    {
        QTest::addColumn<bool>("separateCalls");
        QTest::newRow("exchange()") << false;
        QTest::newRow("write and read under ChannelLock") << true;
    }
    // Two workers of 400 tagged exchanges each start together once both are ready. The per-report
    // delay makes them overlap, so a reply taken by the wrong thread shows as a mismatch. Exactly
    // 800 handled reports means none was lost or sent twice.
    void exchangesNeverInterleave()
    {
        QFETCH(bool, separateCalls);
        Rig rig;
        QVERIFY(rig.bridge.open(Vid, PidK3, -1));
        // A little time per report, and a common start, so the two threads really overlap.
        rig.transport->setReportDelayUs(20);
        QSemaphore ready;
        QSemaphore go;
        auto worker = [&rig, &ready, &go, separateCalls](quint32 base) {
            ready.release();
            go.acquire();
            int wrong = 0;
            for (quint32 i = 0; i < 400; ++i) {
                const QByteArray request = taggedReport(base + i);
                QByteArray reply;
                if (separateCalls) {
                    // The lock is held across both calls, so the other thread's report cannot land
                    // between this write and its read.
                    BridgeUSB::ChannelLock lock(&rig.bridge);
                    if (rig.bridge.writeCMDData(request))
                        reply = rig.bridge.readCMDData(65);
                } else {
                    reply = rig.bridge.exchange(request);
                }
                if (!isReplyTo(reply, request))
                    ++wrong;
            }
            return wrong;
        };
        // The bases are 0x10000 apart, so the two workers' 400 tags never overlap.
        QFuture<int> a = QtConcurrent::run(worker, 0x10000u);
        QFuture<int> b = QtConcurrent::run(worker, 0x20000u);
        ready.acquire(2);
        go.release(2);
        QCOMPARE(a.result(), 0);
        QCOMPARE(b.result(), 0);
        QCOMPARE(rig.adapter->reportsHandled(), 800);
    }

    // Two replies are dropped. The first makes an exchange time out after 50 ms, and the second
    // makes a plain read after a good write time out. The third exchange then gets its own reply.
    void missingReplyIsAFailedRead()
    {
        Rig rig;
        QVERIFY(rig.bridge.open(Vid, PidK3, -1));
        rig.bridge.setReplyTimeout(50);
        rig.transport->setDropReplies(2);
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB readCMDData no reply within 50 ms");
        QVERIFY(rig.bridge.exchange(taggedReport(1)).isEmpty());
        QVERIFY(rig.bridge.writeCMDData(taggedReport(2)));
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB readCMDData no reply within 50 ms");
        QVERIFY(rig.bridge.readCMDData(65).isEmpty());
        // The fault is gone: the channel works again.
        QVERIFY(isReplyTo(rig.bridge.exchange(taggedReport(3)), taggedReport(3)));
    }

    // Each report now gets two replies. The spare reply to report 1 must be logged and discarded,
    // so that report 2's exchange returns its own reply rather than the leftover.
    void lateRepliesAreNotTakenForTheNextOne()
    {
        Rig rig;
        QVERIFY(rig.bridge.open(Vid, PidK3, -1));
        rig.adapter->setRepliesPerReport(2);
        QVERIFY(isReplyTo(rig.bridge.exchange(taggedReport(1)), taggedReport(1)));
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB discarded a late reply");
        QVERIFY(isReplyTo(rig.bridge.exchange(taggedReport(2)), taggedReport(2)));
    }

    // The transport takes the device off the bus after three reports. Those three succeed, the bus
    // signals one unplug, and the next exchange fails at its write.
    void vanishingDeviceFailsFast()
    {
        Rig rig;
        QSignalSpy gone(&rig.bus, &VirtualBus::unplugged);
        QVERIFY(rig.bridge.open(Vid, PidK3, -1));
        rig.transport->setVanishAfter(3);
        for (quint32 i = 0; i < 3; ++i)
            QVERIFY(isReplyTo(rig.bridge.exchange(taggedReport(i)), taggedReport(i)));
        QCOMPARE(gone.count(), 1);
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB writeCMDData write error !!! 65");
        QVERIFY(rig.bridge.exchange(taggedReport(4)).isEmpty());
    }

    // With no timeout and no replies, the exchange blocks in its read on a pool thread. The unplug
    // must end it with the read warning and an empty result.
    void blockedReadEndsWhenDeviceGoes()
    {
        Rig rig;
        QVERIFY(rig.bridge.open(Vid, PidK3, -1));
        rig.bridge.setReplyTimeout(-1);
        rig.transport->setDropReplies(-1);
        QFuture<QByteArray> pending = QtConcurrent::run([&rig] { return rig.bridge.exchange(taggedReport(1)); });
        QTRY_COMPARE(rig.adapter->reportsHandled(), 1);
        rig.bus.unplug(rig.id);
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB readCMDData read error !!!");
        QVERIFY(pending.result().isEmpty());
    }

    // instance() called from four pool threads and from the main thread must give one object,
    // living in the main thread. BaseDevice's static write and read then reach the simulated bus
    // through it. The transport is set back to null at the end, so the shared instance keeps
    // nothing of this test's bus.
    void singletonIsOneObjectAndGatewaysUseIt()
    {
        QVector<QFuture<BridgeUSB *>> callers;
        for (int i = 0; i < 4; ++i)
            callers.append(QtConcurrent::run([] { return BridgeUSB::instance(); }));
        BridgeUSB *bridge = BridgeUSB::instance();
        for (QFuture<BridgeUSB *> &caller : callers)
            QCOMPARE(caller.result(), bridge);
        QCOMPARE(bridge->thread(), QCoreApplication::instance()->thread());

        VirtualBus bus;
        bus.plug(std::make_shared<EchoAdapter>(Vid, PidK3));
        bridge->setTransport(std::make_shared<SimulatedHidTransport>(&bus));
        QVERIFY(bridge->open(Vid, PidK3, -1));
        QVERIFY(BaseDevice::writeCMDData(taggedReport(9)));
        QVERIFY(isReplyTo(BaseDevice::readCMDData(65), taggedReport(9)));
        bridge->setTransport(nullptr);
    }
};

QTEST_MAIN(TestBridgeUSB)
#include "tst_bridgeusb.moc"
