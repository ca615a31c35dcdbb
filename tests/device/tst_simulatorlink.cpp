/*
 * Tests the application side of the simulator link in one process. The bridge and link notifier
 * talk to a SimulatorServer on its own thread, the operator command parser is driven directly,
 * and, when built, the simulator program runs as a child process. TestSimulatorLink starts the
 * server once in initTestCase, points QUORVEX_SIMULATOR at its socket and empties the bus after
 * each test, so each test plugs the adapters it needs. A custom main runs the three classes in
 * turn under one QCoreApplication. Replies are checked through serialFrom, which reads the serial
 * from a reply to readHardwareBlock.
 */
#include "BridgeUSB.h"
#include "K3Bootloader.h"
#include "SimulatorCommands.h"
#include "SimulatorLinkNotifier.h"
#include "SimulatorLinkProtocol.h"
#include "SimulatorServer.h"
#include "VirtualBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

namespace {

// A K3 read-flash command for the hardware block: its reply carries the serial.
QByteArray readHardwareBlock()
{
    // The address goes low byte first into bytes 5 to 8: 0x08003FC0 gives C0 3F 00 08.
    QByteArray report(BridgeUSB::ReportSize, '\0');
    report[1] = 0x56;
    const quint32 address = 0x08003FC0;
    for (int i = 0; i < 4; ++i)
        report[5 + i] = char((address >> (8 * i)) & 0xFF);
    report[9] = 52;
    return report;
}

QByteArray serialFrom(const QByteArray &reply)
{
    // Anything but a full-size reply with 0x58 at byte 1 and 0x55 at byte 13 gives an empty array,
    // so a bad reply never compares equal to a serial. The serial is the 12 bytes from byte 14.
    return reply.size() == BridgeUSB::ReportSize && quint8(reply.at(1)) == 0x58 && quint8(reply.at(13)) == 0x55
        ? reply.mid(14, 12)
        : QByteArray();
}

// Records connectedChanged with the thread it arrived on.
struct PlugLog : QObject
{
    QList<QVariantList> events;
    QList<bool> onGuiThread;
    void record(bool connected, double vid, double pid)
    {
        events.append({connected, vid, pid});
        // Compared with the application object's thread, so a signal delivered on a pool or server
        // thread shows as false.
        onGuiThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
    }
};

} // namespace

// The application side (bridge, link transport, link notifier) against a simulator served on
// its own thread, as a separate simulator process would.
class TestSimulatorLink : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_name;
    QThread m_serverThread;
    VirtualBus *m_bus = nullptr;
    SimulatorServer *m_server = nullptr;

    template <typename F>
    void onServer(F f)
    {
        // Runs f on the server's thread and waits for it, so locals captured by reference can be
        // read afterwards. Calling this from the server's own thread would deadlock.
        QMetaObject::invokeMethod(m_server, f, Qt::BlockingQueuedConnection);
    }

    std::unique_ptr<BridgeUSB> subscribedBridge(PlugLog *log)
    {
        auto bridge = std::make_unique<BridgeUSB>();
        // Connected before registerDevice, so a change signalled during registration is still
        // logged.
        connect(bridge.get(), &BridgeUSB::connectedChanged, log, &PlugLog::record);
        bridge->registerDevice(0);
        // Returns null when the notifier is not the simulator link one or when no subscribed
        // signal arrives within 10 s. Callers plug adapters only after it returns.
        auto *notifier = qobject_cast<SimulatorLinkNotifier *>(bridge->notifier());
        if (!notifier)
            return nullptr;
        QSignalSpy subscribed(notifier, &SimulatorLinkNotifier::subscribed);
        if (!subscribed.wait(10000))
            return nullptr;
        return bridge;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_name = m_dir.filePath("sim.sock");
        // Set before this class makes any BridgeUSB. The socket lives in a temporary folder, so
        // concurrent runs do not share it.
        qputenv("QUORVEX_SIMULATOR", m_name.toLocal8Bit());
        m_bus = new VirtualBus;
        m_server = new SimulatorServer(m_bus);
        // The server is moved before the thread starts, and listen then goes through onServer, so
        // it is called on the server thread.
        m_server->moveToThread(&m_serverThread);
        m_serverThread.start();
        bool listening = false;
        onServer([&] { listening = m_server->listen(m_name); });
        QVERIFY(listening);
    }

    void cleanupTestCase()
    {
        // The server lives on its thread and is deleted there, before the thread stops and before
        // the bus it was given is deleted.
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_serverThread.quit();
        m_serverThread.wait();
        delete m_bus;
    }

    void cleanup()
    {
        // Runs after each test: it unplugs whatever the test plugged and clears server faults, so
        // the next test starts from an empty bus.
        for (quint64 id : m_bus->ids())
            m_bus->unplug(id);
        onServer([this] { m_server->clearFaults(); });
    }

    void plugAndUnplugReachTheGuiThread()
    {
        PlugLog log;
        auto bridge = subscribedBridge(&log);
        QVERIFY(bridge);
        // Plugged from the test thread. QTRY_COMPARE spins the event loop until the arrival
        // reaches the log.
        const quint64 id = m_bus->plug(std::make_shared<K3Bootloader>());
        QTRY_COMPARE(log.events.size(), 1);
        m_bus->unplug(id);
        QTRY_COMPARE(log.events.size(), 2);
        // The default K3Bootloader gives vid 3642 and pid 45939, that is 0x0E3A and 0xB373.
        QCOMPARE(log.events.at(0), (QVariantList{true, 3642.0, 45939.0}));
        QCOMPARE(log.events.at(1), (QVariantList{false, 3642.0, 45939.0}));
        // Both signals must arrive on the GUI thread even though the link is served from another
        // thread.
        QCOMPARE(log.onGuiThread, (QList<bool>{true, true}));
    }

    void exchangesTravelTheLink()
    {
        K3Bootloader::Profile profile;
        profile.serial = QByteArray::fromHex("00112233445566778899aabb");
        m_bus->plug(std::make_shared<K3Bootloader>(profile));
        BridgeUSB bridge;
        QVERIFY(bridge.open(3642, 45939, -1));
        // Two pool threads at once, as the device's own tasks and the controller's worker do.
        auto worker = [&bridge] {
            int good = 0;
            for (int i = 0; i < 100; ++i)
                good += serialFrom(bridge.exchange(readHardwareBlock())) == QByteArray::fromHex("00112233445566778899aabb");
            return good;
        };
        QFuture<int> a = QtConcurrent::run(worker);
        QFuture<int> b = QtConcurrent::run(worker);
        QCOMPARE(a.result(), 100);
        QCOMPARE(b.result(), 100);
    }

    void transportFaultsOverTheLink()
    {
        // Plugged before the bridge subscribes, so the only event logged below is the removal at
        // the end.
        m_bus->plug(std::make_shared<K3Bootloader>());
        PlugLog log;
        auto bridge = subscribedBridge(&log);
        QVERIFY(bridge);
        QVERIFY(bridge->open(3642, 45939, -1));
        // A short timeout makes the dropped reply fail in 100 ms. The ignored warning must appear
        // with exactly this text or the test fails.
        bridge->setReplyTimeout(100);

        // One reply is dropped: the next exchange times out empty, and the one after it succeeds.
        onServer([this] { m_server->setDropReplies(1); });
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB readCMDData no reply within 100 ms");
        QVERIFY(bridge->exchange(readHardwareBlock()).isEmpty());
        // Replies that do come must not race a short bound on a busy machine.
        bridge->setReplyTimeout(BridgeUSB::DefaultReplyTimeoutMs);
        QVERIFY(!serialFrom(bridge->exchange(readHardwareBlock())).isEmpty());

        // The adapter answers two more exchanges and then vanishes. The third write fails with the
        // warning below, and the bridge reports the adapter as gone.
        onServer([this] { m_server->setVanishAfter(2); });
        QVERIFY(!serialFrom(bridge->exchange(readHardwareBlock())).isEmpty());
        QVERIFY(!serialFrom(bridge->exchange(readHardwareBlock())).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "BridgeUSB writeCMDData write error !!! 65");
        QVERIFY(bridge->exchange(readHardwareBlock()).isEmpty());
        QTRY_COMPARE(log.events.size(), 1);
        QCOMPARE(log.events.at(0).at(0).toBool(), false);
    }

    void openAbsentAdapterFails()
    {
        BridgeUSB bridge;
        // No wait between open attempts. Pid 46193 (0xB471) belongs to no plugged adapter, since
        // cleanup emptied the bus.
        bridge.setRetryDelay(0);
        QVERIFY(!bridge.open(3642, 46193, -1));
    }
};

// The operator's commands, driven directly.
class TestSimulatorCommands : public QObject
{
    Q_OBJECT
private slots:
    void rejectsBadCommands_data()
    {
        QTest::addColumn<QString>("line");
        // Every line must give a reply starting with "error:" and leave the bus empty. The unplug,
        // dump and K3-fault rows fail because nothing is plugged here.
        QTest::newRow("empty") << "   ";
        QTest::newRow("unknown command") << "frobnicate";
        QTest::newRow("plug without model") << "plug";
        QTest::newRow("unknown model") << "plug Z9";
        QTest::newRow("bad version") << "plug K3 5.x";
        // Serials are 24 hex digits, as in the accepted lines.
        QTest::newRow("short serial") << "plug K3 5.6.0 0123";
        QTest::newRow("non-hex serial") << "plug K3 5.6.0 0123456789abcdef0123456z";
        QTest::newRow("missing flash file") << "plug K3 5.6.0 0123456789abcdef01234567 /nonexistent/flash.bin";
        QTest::newRow("unplug with nothing plugged") << "unplug";
        QTest::newRow("dump with nothing plugged") << "dump /tmp/x.bin";
        QTest::newRow("unknown fault") << "fault gremlins";
        QTest::newRow("vanish without count") << "fault vanish";
        QTest::newRow("count not a number") << "fault drop many";
        QTest::newRow("K3 fault without K3") << "fault erase-refused";
    }
    void rejectsBadCommands()
    {
        QFETCH(QString, line);
        VirtualBus bus;
        SimulatorServer server(&bus);
        SimulatorCommands commands(&bus, &server);
        QVERIFY2(commands.execute(line).startsWith("error:"), qPrintable(line));
        QVERIFY(bus.ids().isEmpty());
    }

    void plugDumpAndReplug()
    {
        QTemporaryDir dir;
        VirtualBus bus;
        SimulatorServer server(&bus);
        SimulatorCommands commands(&bus, &server);
        QSignalSpy plugged(&bus, &VirtualBus::plugged);

        // The plugged signal's third argument is the pid, 45939.
        QVERIFY(commands.execute("plug K3 5.4.0 a1a2a3a4a5a6a7a8a9aaabac").startsWith("ok"));
        QCOMPARE(plugged.count(), 1);
        QCOMPARE(plugged.at(0).at(2).toDouble(), 45939.0);
        const QString file = dir.filePath("k3.bin");
        QVERIFY(commands.execute("dump " + file).startsWith("ok"));
        QFile dumped(file);
        QVERIFY(dumped.open(QIODevice::ReadOnly));
        const QByteArray flash = dumped.readAll();
        // The dump holds the whole flash: the serial's 12 bytes sit at 0x3FC1, and the version
        // 5.4.0 sits as the bytes 5, 4, 0 at 0x4001.
        QCOMPARE(flash.size(), K3Bootloader::FlashSize);
        QCOMPARE(flash.mid(0x3FC1, 12), QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabac"));
        QCOMPARE(flash.mid(0x4001, 3), QByteArray("\x05\x04\x00", 3));

        QVERIFY(commands.execute("unplug").startsWith("ok"));
        QVERIFY(bus.ids().isEmpty());
        // Another serial on the command line, but the dumped flash wins.
        QVERIFY(commands.execute("plug K3 5.6.0 000000000000000000000000 " + file).startsWith("ok"));
        const QString second = dir.filePath("again.bin");
        QVERIFY(commands.execute("dump " + second).startsWith("ok"));
        QFile again(second);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), flash);
        // list shows the model with its ids in four-digit lower-case hex.
        QVERIFY(commands.execute("list").contains("K3 0e3a:b373"));
    }

    void k3FaultsReachTheAdapter()
    {
        VirtualBus bus;
        SimulatorServer server(&bus);
        SimulatorCommands commands(&bus, &server);
        QVERIFY(commands.execute("plug K3").startsWith("ok"));
        auto k3 = std::dynamic_pointer_cast<K3Bootloader>(bus.adapter(bus.ids().at(0)));
        QVERIFY(k3);
        // The request is 65 bytes with 0x55 at byte 1. answer gives the first byte of the first
        // reply, or -1 when there is none.
        QByteArray erase(65, '\0');
        erase[1] = 0x55;
        erase[9] = 1;
        erase[13] = 2;
        auto answer = [&] {
            const QList<QByteArray> replies = k3->handleOutputReport(erase);
            return replies.isEmpty() || replies.first().isEmpty() ? -1 : int(quint8(replies.first().at(0)));
        };
        // 0x59 is the answer with no fault set. erase-refused must change it, and fault none must
        // restore it.
        QCOMPARE(answer(), 0x59);
        QVERIFY(commands.execute("fault erase-refused").startsWith("ok"));
        QVERIFY(answer() != 0x59);
        QVERIFY(commands.execute("fault none").startsWith("ok"));
        QCOMPARE(answer(), 0x59);
    }
};

// The simulator program itself, driven over its socket as a script would.
class TestSimulatorProgram : public QObject
{
    Q_OBJECT
private slots:
    void programServesPlugEvents()
    {
        const QString program = QStringLiteral(QUORVEX_BINARY_DIR "/bin/quorvex-simulator");
        // Skipped rather than failed when the build did not produce the program.
        if (!QFile::exists(program))
            QSKIP("the simulator program is not built");
        QTemporaryDir dir;
        const QString name = dir.filePath("program.sock");
        QProcess simulator;
        simulator.setProgram(program);
        simulator.setArguments({name, "--no-stdin"});
        simulator.start();
        QVERIFY(simulator.waitForStarted());
        // The socket file appears once the program listens, and the bridge subscribes only after
        // that.
        QTRY_VERIFY(QFile::exists(name));

        // Overwrites the socket name that TestSimulatorLink set earlier in this process.
        qputenv("QUORVEX_SIMULATOR", name.toLocal8Bit());
        BridgeUSB bridge;
        PlugLog log;
        connect(&bridge, &BridgeUSB::connectedChanged, &log, &PlugLog::record);
        bridge.registerDevice(0);
        auto *notifier = qobject_cast<SimulatorLinkNotifier *>(bridge.notifier());
        QVERIFY(notifier);
        QSignalSpy subscribed(notifier, &SimulatorLinkNotifier::subscribed);
        QVERIFY(subscribed.wait(10000));

        // Each command runs a second copy of the program with --send and returns its trimmed
        // standard output.
        auto command = [&](const QString &line) {
            QProcess client;
            client.start(program, {name, "--send", line});
            client.waitForFinished(10000);
            return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
        };
        QVERIFY(command("plug K3 5.6.0").startsWith("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!log.events.isEmpty(), 10000);
        QCOMPARE(log.events.at(0), (QVariantList{true, 3642.0, 45939.0}));
        QVERIFY(bridge.open(3642, 45939, -1));
        QVERIFY(!bridge.exchange(readHardwareBlock()).isEmpty());
        QVERIFY(command("unplug").startsWith("ok"));
        QTRY_COMPARE(log.events.size(), 2);
        QCOMPARE(log.events.at(1), (QVariantList{false, 3642.0, 45939.0}));
        // The program is killed and reaped, so no child process outlives the test.
        simulator.kill();
        simulator.waitForFinished();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Each class is made and run in its own scope, in this order, under the one QCoreApplication.
    // The exit statuses are OR-ed, so any failing class gives a nonzero result.
    int status = 0;
    {
        TestSimulatorCommands commands;
        status |= QTest::qExec(&commands, argc, argv);
    }
    {
        TestSimulatorLink link;
        status |= QTest::qExec(&link, argc, argv);
    }
    {
        TestSimulatorProgram program;
        status |= QTest::qExec(&program, argc, argv);
    }
    return status;
}

#include "tst_simulatorlink.moc"
