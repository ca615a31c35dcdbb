/*
 * Runs single-instance scenarios end to end by starting this same binary as separate processes.
 * main sends "--instance" to runGuardInstance, "--program" to AppStartup::run with watchMessages,
 * and "--exit" to an immediate return; any other arguments run the test class. The tests talk to
 * the children through InstanceProcess (lines on standard output, commands on standard input).
 * They read and write the guard's shared block with RawBlock and send raw GuardWireFormat bytes to
 * the primary's local server with RawClient. guardNameOf turns an identity and options into the
 * same guard name the child reports, so the test and the children meet under one key.
 */
#include "AppStartup.h"
#include "GuardName.h"
#include "GuardPlatform.h"
#include "GuardWireFormat.h"
#include "GuardInstance.h"
#include "InstanceProcess.h"
#include "MessageTipLog.h"
#include "RawBlock.h"
#include "RawClient.h"
#include "SingleInstanceApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QtEndian>

#include <memory>
#include <unistd.h>

// The test starts copies of itself as the instances: "--instance <identity> <options> <allow
// secondary>" constructs the guard with that identity as its user data, prints its role and
// then what reaches it, and takes commands on its standard input; "--program" runs the real
// start-up and prints the main window's message; "--exit" ends at once. Every test uses
// identities of its own, and the test binary's path enters the guard name, so other tests
// never meet these instances.
namespace {

// These markers are matched against argv[1] in main to choose the child's role.
const char kInstance[] = "--instance";
const char kProgram[] = "--program";
const char kExit[] = "--exit";

// These fragments of the recovery warnings are searched for in a child's standard error.
const char kInconsistentWarning[] = "inconsistent state from more than 5s";
const char kGoneWarning[] = "is gone. Taking its place.";

// ---- the program side -------------------------------------------------------------------

// Runs in the started program: prints "ready" once the window has its content, then the
// messages it shows; ends when its standard input closes.
void watchMessages(QQmlApplicationEngine &engine)
{
    // The timer polls every 5 ms until the root window's ready property is true. Only then is
    // "ready" printed and a MessageTipLog made for the window.
    auto *poll = new QTimer(&engine);
    poll->start(5);
    QObject::connect(poll, &QTimer::timeout, &engine, [&engine, poll] {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window || !window->property("ready").toBool())
            return;
        poll->stop();
        QTextStream(stdout) << "ready" << Qt::endl;
        new MessageTipLog(window);
    });
    // The child ends when its standard input reaches end of file or fails (read returns 0 or
    // less). The notifier is disabled so it stops firing, and the event loop exits with 0. Any
    // data that is read is thrown away.
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &engine);
    QObject::connect(input, &QSocketNotifier::activated, &engine, [input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) {
            input->setEnabled(false);
            QCoreApplication::exit(0);
        }
    });
}

// ---- the test side ----------------------------------------------------------------------

QString guardNameOf(const QString &identity, SingleInstanceApp::GuardOptions options)
{
    // The version and the path enter the name unless their Ignore flag is set; the user enters
    // only with PerUser.
    return GuardName::ofApplication({ identity }, !options.testFlag(SingleInstanceApp::IgnoreVersion),
                                    !options.testFlag(SingleInstanceApp::IgnorePath),
                                    options.testFlag(SingleInstanceApp::PerUser))
        .text();
}

std::unique_ptr<InstanceProcess> launch(const QString &identity, SingleInstanceApp::GuardOptions options = SingleInstanceApp::PerUser,
                                        bool allowSecondary = false)
{
    // The child gets the identity, the options as a decimal int, and "1" or "0" for allowing
    // secondaries.
    auto instance = std::make_unique<InstanceProcess>(
        QCoreApplication::applicationFilePath(),
        QStringList{ kInstance, identity, QString::number(int(options)), allowSecondary ? "1" : "0" });
    instance->start();
    return instance;
}

QByteArray roleOf(InstanceProcess &instance)
{
    // Takes the first line printed, up to its first space: "primary <name>" gives "primary", and a
    // child that ends without printing gives an empty array.
    return instance.waitForLine("").split(' ').first();
}

// After two answers from the primary, every byte written to it before the first question has
// been read by it: it handles all sockets that were ready at once before looking again.
bool settled(InstanceProcess &primary)
{
    return !primary.ask("count", "count").isEmpty() && !primary.ask("count", "count").isEmpty();
}

QByteArray countOf(InstanceProcess &primary)
{
    return primary.ask("count", "count");
}

// Launches another instance of identity, which must end at once with status 0 and print no
// role; returns the primary's count after it.
QByteArray countAfterLaunch(InstanceProcess &primary, const QString &identity)
{
    auto next = launch(identity);
    int exitCode = -1;
    // Any printed line means the launch took a role instead of handing over. The failure text then
    // takes the place of the count, so QCOMPARE shows it.
    if (!next->finish(&exitCode) || exitCode != 0 || !next->lines().isEmpty())
        return "launch did not end at once: " + next->lines().join('\n') + next->errors();
    return countOf(primary);
}

QProcessEnvironment programEnvironment(const QTemporaryDir &dir, const QString &scope)
{
    // The settings file fixes the language the window is shown in.
    QFile settings(dir.filePath("configs.ini"));
    settings.open(QIODevice::WriteOnly);
    settings.write("[General]\nLanguage=31\n");
    QFile store(dir.filePath("store.json"));
    store.open(QIODevice::WriteOnly);
    // The store is a closed local port: nothing waits on the internet.
    QJsonObject region{ { "endpoint", "http:" "//127.0.0.1:9" }, { "region", "cn-north-1" },
                        { "addressing", "path" }, { "bucket", "quorvex" }, { "dir", "firmware" },
                        { "accessKeyId", "AKIDLOCAL" }, { "secretAccessKey", "local" } };
    store.write(QJsonDocument(QJsonObject{ { "regions", QJsonArray{ region } } }).toJson());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME points into the temporary directory, so the program's own files stay there. The
    // offscreen platform lets the window run without a display, and the scope variable keeps each
    // program test under a guard of its own.
    environment.insert("QUORVEX_STORE_CONFIG", dir.filePath("store.json"));
    environment.insert("QUORVEX_INSTANCE_SCOPE", scope);
    environment.insert("HOME", dir.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_FONT_DPI", "96");
    return environment;
}

} // namespace

class TestSingleInstanceApp : public QObject
{
    Q_OBJECT

private slots:
    void secondLaunchTellsPrimaryAndExits();
    void differentGuardsRunSideBySide_data();
    void differentGuardsRunSideBySide();
    void simultaneousLaunchesLeaveOnePrimary();
    void secondaryInstances_data();
    void secondaryInstances();
    void closingPrimaryClearsBlock();
    void closingPrimaryLeavesSuccessorsEntry();
    void inconsistentBlockRecoveredAfterFiveSeconds();
    void stalePrimaryRecoveredAtOnce_data();
    void stalePrimaryRecoveredAtOnce();
    void crashedPrimaryRecoveredAtOnce();
    void foreignBlockEndsWithStatusOne();
    void initBodyChecked_data();
    void initBodyChecked();
    void announcedLengthsBounded_data();
    void announcedLengthsBounded();
    void messageFramesDeliveredWhole_data();
    void messageFramesDeliveredWhole();
    void programSecondLaunchShowsMessageInFirst();
    void programBinarySecondLaunchExits();
};

void TestSingleInstanceApp::secondLaunchTellsPrimaryAndExits()
{
    const QString identity = "second-launch";
    auto primary = launch(identity);
    const QByteArray first = primary->waitForLine("");
    // The primary prints its role and then the full guard name, which must equal the name the test
    // computes for the same identity and options.
    QCOMPARE(first, "primary " + guardNameOf(identity, SingleInstanceApp::PerUser).toLatin1());

    // Each launch is announced once.
    QCOMPARE(countAfterLaunch(*primary, identity), QByteArray("count 1 0"));
    // Replies have the form "count A M": A is the number of launches announced, M the number of
    // messages delivered. Here the second launch raises A to 2.
    QCOMPARE(countAfterLaunch(*primary, identity), QByteArray("count 2 0"));
    QVERIFY(primary->ask("send 41", "sent") == "sent false"); // the primary has no primary to send to
}

void TestSingleInstanceApp::differentGuardsRunSideBySide_data()
{
    QTest::addColumn<QString>("otherIdentity");
    QTest::addColumn<int>("otherOptions");
    // Each row changes one guard input from the first launch (the user data, the path switch or
    // per-user), so the names differ and both launches become primary.
    QTest::newRow("other user data") << "side-by-side-b" << int(SingleInstanceApp::PerUser);
    QTest::newRow("path left out") << "side-by-side-a" << int(SingleInstanceApp::PerUser | SingleInstanceApp::IgnorePath);
    QTest::newRow("system-wide") << "side-by-side-a" << 0;
}

void TestSingleInstanceApp::differentGuardsRunSideBySide()
{
    QFETCH(QString, otherIdentity);
    QFETCH(int, otherOptions);
    auto first = launch("side-by-side-a");
    QCOMPARE(roleOf(*first), QByteArray("primary"));
    auto other = launch(otherIdentity, SingleInstanceApp::GuardOptions(otherOptions));
    QCOMPARE(roleOf(*other), QByteArray("primary"));
    // Neither launch reached the first primary: it saw no announcement and no message.
    QCOMPARE(countOf(*first), QByteArray("count 0 0"));
}

void TestSingleInstanceApp::simultaneousLaunchesLeaveOnePrimary()
{
    std::vector<std::unique_ptr<InstanceProcess>> launches;
    // The four launches start back to back and race for the same guard.
    for (int i = 0; i < 4; ++i)
        launches.push_back(launch("simultaneous"));
    int primaries = 0;
    for (auto &instance : launches) {
        const QByteArray role = roleOf(*instance);
        if (role == "primary") {
            ++primaries;
            continue;
        }
        QCOMPARE(role, QByteArray()); // ended without a role
        int exitCode = -1;
        QVERIFY(instance->finish(&exitCode));
        QCOMPARE(exitCode, 0);
    }
    // Exactly one launch becomes primary whatever the timing; the rest hand over and end with
    // status 0.
    QCOMPARE(primaries, 1);
}

void TestSingleInstanceApp::secondaryInstances_data()
{
    QTest::addColumn<bool>("notify");
    QTest::newRow("silent") << false;
    QTest::newRow("announced") << true;
}

void TestSingleInstanceApp::secondaryInstances()
{
    QFETCH(bool, notify);
    // The row's flag is part of the identity, so the two rows never meet each other's primary.
    const QString identity = QStringLiteral("secondary-%1").arg(notify);
    const auto options = notify ? SingleInstanceApp::PerUser | SingleInstanceApp::NotifyOnSecondary
                                : SingleInstanceApp::GuardOptions(SingleInstanceApp::PerUser);
    auto primary = launch(identity, options, true);
    QCOMPARE(roleOf(*primary), QByteArray("primary"));
    auto secondary1 = launch(identity, options, true);
    QCOMPARE(roleOf(*secondary1), QByteArray("secondary"));
    auto secondary2 = launch(identity, options, true);
    QCOMPARE(roleOf(*secondary2), QByteArray("secondary"));

    // Messages carry the secondary's number.
    QCOMPARE(secondary2->ask("send 6869", "sent"), QByteArray("sent true"));
    // The primary reports the sender's number and then the bytes in hex: secondary2 is number 2
    // and secondary1 is number 1.
    QCOMPARE(primary->waitForLine("message"), QByteArray("message 2 6869"));
    QCOMPARE(secondary1->ask("send 00ff", "sent"), QByteArray("sent true"));
    QCOMPARE(primary->waitForLine("message"), QByteArray("message 1 00ff"));
    // Secondary launches count as announcements only with NotifyOnSecondary; both messages count
    // either way.
    QCOMPARE(countOf(*primary), notify ? QByteArray("count 2 2") : QByteArray("count 0 2"));
    QCOMPARE(primary->ask("send 41", "sent"), QByteArray("sent false"));

    // A secondary that ends leaves the primary's entry alone.
    RawBlock block(guardNameOf(identity, options));
    QVERIFY(block.isAttached());
    secondary1->tell("quit");
    QVERIFY(secondary1->finish());
    const QByteArray bytes = block.bytes();
    QVERIFY(RawBlock::consistent(bytes));
    QVERIFY(RawBlock::running(bytes));
    // After secondary1 has quit, the block still names the primary's pid.
    QCOMPARE(RawBlock::pid(bytes), primary->pid());

    // Sent while waiting for the primary to end: true once it has.
    secondary2->tell("sendwait 7a");
    // The primary receives the message before it is told to quit. The secondary's "sent true"
    // comes only after the primary process has finished.
    QCOMPARE(primary->waitForLine("message"), QByteArray("message 2 7a"));
    primary->tell("quit");
    QVERIFY(primary->finish());
    QCOMPARE(secondary2->waitForLine("sent"), QByteArray("sent true"));
}

void TestSingleInstanceApp::closingPrimaryClearsBlock()
{
    const QString identity = "closing";
    auto primary = launch(identity);
    QCOMPARE(roleOf(*primary), QByteArray("primary"));
    // Held open by this test, the block outlives the primary and can be read after it.
    RawBlock block(guardNameOf(identity, SingleInstanceApp::PerUser));
    QVERIFY(block.isAttached());
    QByteArray bytes = block.bytes();
    QVERIFY(RawBlock::consistent(bytes));
    QVERIFY(RawBlock::running(bytes));
    QCOMPARE(RawBlock::pid(bytes), primary->pid());
    // The stored user is the platform user name, since the guard runs PerUser.
    QCOMPARE(QString::fromUtf8(RawBlock::user(bytes)), GuardPlatform::userName());

    primary->tell("quit");
    int exitCode = -1;
    QVERIFY(primary->finish(&exitCode));
    QCOMPARE(exitCode, 0);
    bytes = block.bytes();
    QVERIFY(RawBlock::consistent(bytes));
    QVERIFY(!RawBlock::running(bytes));
    // A clean quit clears the entry: the flag is off, the pid is -1, the user is empty and the
    // checksum is still valid.
    QCOMPARE(RawBlock::pid(bytes), qint64(-1));
    QCOMPARE(RawBlock::user(bytes), QByteArray());

    // The next launch finds a cleared block, not one it has to recover.
    auto next = launch(identity);
    QCOMPARE(roleOf(*next), QByteArray("primary"));
    // No recovery warning appears, because a cleared block is taken over through neither the gone
    // path nor the five-second path.
    QVERIFY(!next->errors().contains(kGoneWarning));
    QVERIFY(!next->errors().contains(kInconsistentWarning));
}

void TestSingleInstanceApp::closingPrimaryLeavesSuccessorsEntry()
{
    // A primary taken for gone (its server did not answer) has been replaced; when it ends
    // after all, the entry of its successor stays.
    const QString identity = "successor";
    auto primary = launch(identity);
    QCOMPARE(roleOf(*primary), QByteArray("primary"));
    RawBlock block(guardNameOf(identity, SingleInstanceApp::PerUser));
    QVERIFY(block.isAttached());
    // The entry names the test process itself, which is alive but is not the primary.
    const QByteArray successor = RawBlock::withPrimary(QCoreApplication::applicationPid());
    block.write(successor);

    primary->tell("quit");
    QVERIFY(primary->finish());
    // After the primary has ended, the block must still hold the successor's entry byte for byte.
    QCOMPARE(block.bytes(), successor);
}

void TestSingleInstanceApp::inconsistentBlockRecoveredAfterFiveSeconds()
{
    const QString identity = "inconsistent";
    RawBlock block(guardNameOf(identity, SingleInstanceApp::PerUser));
    QVERIFY(block.isAttached());
    QByteArray damaged = RawBlock::withPrimary(QCoreApplication::applicationPid());
    // Inverting checksum byte 144 makes the entry inconsistent while it still names a live
    // process.
    damaged[144] = char(damaged.at(144) ^ 0xFF);
    block.write(damaged);

    QElapsedTimer timer;
    timer.start();
    auto instance = launch(identity);
    QCOMPARE(roleOf(*instance), QByteArray("primary"));
    // The launch must wait more than five seconds before taking the block over; the elapsed time
    // is printed on failure.
    QVERIFY2(timer.elapsed() > 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(instance->errors().contains(kInconsistentWarning));
    const QByteArray bytes = block.bytes();
    QVERIFY(RawBlock::consistent(bytes));
    QCOMPARE(RawBlock::pid(bytes), instance->pid());
}

void TestSingleInstanceApp::stalePrimaryRecoveredAtOnce_data()
{
    QTest::addColumn<bool>("processAlive");
    QTest::newRow("process ended") << false;
    QTest::newRow("process id taken by another process") << true;
}

void TestSingleInstanceApp::stalePrimaryRecoveredAtOnce()
{
    QFETCH(bool, processAlive);
    const QString identity = QStringLiteral("stale-%1").arg(processAlive);
    qint64 pid = QCoreApplication::applicationPid(); // alive, and serves no guard
    if (!processAlive) {
        // A child that ends at once gives a pid that is then checked to exist no more.
        InstanceProcess ended(QCoreApplication::applicationFilePath(), { kExit });
        QVERIFY(ended.start());
        pid = ended.pid();
        QVERIFY(ended.finish());
        QVERIFY(!GuardPlatform::processExists(pid));
    }
    RawBlock block(guardNameOf(identity, SingleInstanceApp::PerUser));
    QVERIFY(block.isAttached());
    // The block names either an ended pid or a live process with no guard server. Both must be
    // taken over with the gone warning and not the inconsistency warning.
    block.write(RawBlock::withPrimary(pid));

    auto instance = launch(identity);
    QCOMPARE(roleOf(*instance), QByteArray("primary"));
    QVERIFY2(instance->errors().contains(kGoneWarning), instance->errors().constData());
    QVERIFY(!instance->errors().contains(kInconsistentWarning));
    QCOMPARE(RawBlock::pid(block.bytes()), instance->pid());

    // And it serves the next launch.
    QCOMPARE(countAfterLaunch(*instance, identity), QByteArray("count 1 0"));
}

void TestSingleInstanceApp::crashedPrimaryRecoveredAtOnce()
{
    const QString identity = "crashed";
    auto crashed = launch(identity);
    QCOMPARE(roleOf(*crashed), QByteArray("primary"));
    crashed->process().kill(); // no destructor runs: block and socket file stay behind
    // For this killed process finish returns false; the recovery below must still see the primary
    // as gone.
    QVERIFY(!crashed->finish());

    auto instance = launch(identity);
    QCOMPARE(roleOf(*instance), QByteArray("primary"));
    QVERIFY2(instance->errors().contains(kGoneWarning), instance->errors().constData());
    QCOMPARE(countAfterLaunch(*instance, identity), QByteArray("count 1 0"));
}

void TestSingleInstanceApp::foreignBlockEndsWithStatusOne()
{
    // A segment of someone else under the guard's key, smaller than a block.
    const QString identity = "foreign";
    // The guard's name is used as the QSharedMemory key, and create(16) makes a segment smaller
    // than the 152-byte block.
    QSharedMemory foreign(guardNameOf(identity, SingleInstanceApp::PerUser));
    QVERIFY(foreign.create(16));
    auto instance = launch(identity);
    int exitCode = -1;
    QVERIFY(instance->finish(&exitCode));
    QCOMPARE(exitCode, 1);
    QVERIFY(instance->lines().isEmpty());
    // The instance refuses the segment, prints no role, ends with status 1 and names both sizes on
    // standard error.
    QVERIFY(instance->errors().contains("SingleInstanceApp: The shared memory block has 16 bytes instead of 152."));
}

void TestSingleInstanceApp::initBodyChecked_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("announced");

    const QString name = guardNameOf("init-body", SingleInstanceApp::PerUser);
    // Built for the guard the primary runs under, so each row's own change is all that decides the
    // outcome.
    const QByteArray launchBody = GuardWireFormat::initBody(name, GuardWireFormat::NewLaunch, 0);
    QByteArray wrongChecksum = launchBody;
    // Flips bit 0x40 of the first checksum byte.
    wrongChecksum[launchBody.size() - 2] = char(launchBody.at(launchBody.size() - 2) ^ 0x40);
    QByteArray nulInName = launchBody;
    nulInName[10] = '\0';

    QTest::newRow("launch") << launchBody << true << 1;
    QTest::newRow("message-only connection")
        << GuardWireFormat::initBody(name, GuardWireFormat::MessageOnly, 0) << true << 0;
    QTest::newRow("secondary, announcing not asked for")
        << GuardWireFormat::initBody(name, GuardWireFormat::SecondaryLaunch, 3) << true << 0;
    // A NUL and extra bytes after the right name are accepted and the launch is counted, since
    // names are compared only up to the first NUL.
    QTest::newRow("name followed by NUL and more")
        << GuardWireFormat::initBody(name + QChar(0) + "xyz", GuardWireFormat::NewLaunch, 0) << true << 1;
    QTest::newRow("wrong checksum") << wrongChecksum << false << 0;
    QTest::newRow("another guard's name")
        << GuardWireFormat::initBody(guardNameOf("init-body-other", SingleInstanceApp::PerUser),
                                     GuardWireFormat::NewLaunch, 0)
        << false << 0;
    QTest::newRow("name cut by NUL") << nulInName << false << 0;
    QTest::newRow("cut short") << launchBody.left(launchBody.size() - 3) << false << 0;
    QTest::newRow("one byte too many") << launchBody + '\0' << false << 0;
}

void TestSingleInstanceApp::initBodyChecked()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QFETCH(int, announced);
    const QString identity = "init-body";
    auto primary = launch(identity);
    QCOMPARE(roleOf(*primary), QByteArray("primary"));

    RawClient client(guardNameOf(identity, SingleInstanceApp::PerUser));
    QVERIFY(client.isConnected());
    // The length prefix is acknowledged on its own before the body is sent.
    client.send(GuardWireFormat::length(body.size()));
    QVERIFY(client.acknowledged());
    client.send(body);
    // An accepted body gets an answer; a refused one closes the connection with none.
    if (accepted)
        QVERIFY(client.acknowledged());
    else
        QVERIFY(client.droppedWithoutAnswer());
    // Two round trips ensure the body has been handled before the count is read.
    QVERIFY(settled(*primary));
    QCOMPARE(countOf(*primary), QByteArray("count %1 0").replace("%1", QByteArray::number(announced)));
}

void TestSingleInstanceApp::announcedLengthsBounded_data()
{
    QTest::addColumn<bool>("afterIntroduction");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("accepted");

    // Lengths beyond the limits, including negative ones, must drop the connection before any body
    // is sent, both for introductions and for messages. The longest allowed message is still
    // taken.
    QTest::newRow("init body of 2^62 bytes") << false << (qint64(1) << 62) << false;
    QTest::newRow("init body of -1 bytes") << false << qint64(-1) << false;
    QTest::newRow("init body just too long") << false << GuardWireFormat::MaxInitBodyLength + 1 << false;
    QTest::newRow("message of 2^62 bytes") << true << (qint64(1) << 62) << false;
    QTest::newRow("message of most negative length") << true << std::numeric_limits<qint64>::min() << false;
    QTest::newRow("message just too long") << true << GuardWireFormat::MaxMessageLength + 1 << false;
    QTest::newRow("longest message") << true << GuardWireFormat::MaxMessageLength << true;
}

void TestSingleInstanceApp::announcedLengthsBounded()
{
    QFETCH(bool, afterIntroduction);
    QFETCH(qint64, length);
    QFETCH(bool, accepted);
    const QString identity = "lengths";
    const QString name = guardNameOf(identity, SingleInstanceApp::PerUser);
    auto primary = launch(identity);
    QCOMPARE(roleOf(*primary), QByteArray("primary"));

    RawClient client(name);
    QVERIFY(client.isConnected());
    if (afterIntroduction)
        QVERIFY(client.introduce(name));
    client.send(GuardWireFormat::length(length));
    if (!accepted) {
        QVERIFY(client.droppedWithoutAnswer());
    } else {
        QVERIFY(client.acknowledged());
        // MaxMessageLength bytes of 'm' (0x6d); the primary reports them in hex, so its line
        // starts "message 0 6d6d".
        client.send(QByteArray(int(length), 'm'));
        QVERIFY(client.acknowledged());
        QVERIFY(primary->waitForLine("message").startsWith("message 0 6d6d"));
    }
    // The primary still answers launches.
    QCOMPARE(countAfterLaunch(*primary, identity), QByteArray(accepted ? "count 1 1" : "count 1 0"));
}

void TestSingleInstanceApp::messageFramesDeliveredWhole_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<QList<QByteArray>>("delivered");

    // The rows split a frame at different points: inside the body, inside the length prefix, two
    // frames in one write, and a zero-length frame that is still delivered.
    const QByteArray hello = "hello, primary";
    const QByteArray header = GuardWireFormat::length(hello.size());
    QTest::newRow("body in two parts")
        << QList<QByteArray>{ header, hello.left(5), hello.mid(5) } << QList<QByteArray>{ hello };
    QTest::newRow("length in two parts")
        << QList<QByteArray>{ header.left(3), header.mid(3) + hello } << QList<QByteArray>{ hello };
    QTest::newRow("two messages in one write")
        << QList<QByteArray>{ header + hello + GuardWireFormat::length(3) + "abc" }
        << QList<QByteArray>{ hello, "abc" };
    QTest::newRow("empty message") << QList<QByteArray>{ GuardWireFormat::length(0) } << QList<QByteArray>{ "" };
}

void TestSingleInstanceApp::messageFramesDeliveredWhole()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QList<QByteArray>, delivered);
    const QString identity = "frames";
    const QString name = guardNameOf(identity, SingleInstanceApp::PerUser);
    auto primary = launch(identity);
    QCOMPARE(roleOf(*primary), QByteArray("primary"));

    RawClient client(name);
    QVERIFY(client.isConnected());
    QVERIFY(client.introduce(name));
    for (int i = 0; i < parts.size(); ++i) {
        client.send(parts.at(i));
        // Nothing is delivered before all announced bytes are there.
        if (i + 1 < parts.size()) {
            QVERIFY(settled(*primary));
            QCOMPARE(countOf(*primary), QByteArray("count 0 0"));
        }
    }
    // Each delivered message is acknowledged twice, once for its length and once for its body.
    QVERIFY(client.acknowledged(2 * delivered.size()));
    for (const QByteArray &message : delivered)
        QCOMPARE(primary->waitForLine("message"), ("message 0 " + message.toHex()).trimmed());
    QVERIFY(settled(*primary));
    QCOMPARE(countOf(*primary), QByteArray("count 0 %1").replace("%1", QByteArray::number(delivered.size())));
}

void TestSingleInstanceApp::programSecondLaunchShowsMessageInFirst()
{
    // The real start-up, with the real main window, run by this binary.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QProcessEnvironment environment = programEnvironment(dir, "program-message");
    // With "--program" this binary runs the real start-up, working in the temporary directory.
    InstanceProcess first(QCoreApplication::applicationFilePath(), { kProgram }, environment);
    first.process().setWorkingDirectory(dir.path());
    QVERIFY(first.start());
    // watchMessages prints "ready" once the window has its content, so the first program is
    // primary before the second starts.
    QCOMPARE(first.waitForLine("ready"), QByteArray("ready"));

    InstanceProcess second(QCoreApplication::applicationFilePath(), { kProgram }, environment);
    second.process().setWorkingDirectory(dir.path());
    QVERIFY(second.start());
    int exitCode = -1;
    QVERIFY(second.finish(&exitCode));
    QCOMPARE(exitCode, 0);
    QVERIFY(second.lines().isEmpty()); // no window

    // In red, in the window's language (English here, from the settings file).
    QTranslator english;
    // The English translation resource gives the exact text the window must show.
    QVERIFY(english.load(":/languages/client_en_EN.qm"));
    const QString text = english.translate("QObject", "Quorvex Firmware is already running!");
    QVERIFY(!text.isEmpty());
    // Other messages (the store is unreachable) may come before and after it.
    const QByteArray expected = ("tip <font color=\"#FF0000\">" + text + "</font>").toUtf8();
    // The whole expected line is the prefix to wait for, so other tip lines printed before it are
    // passed over.
    QCOMPARE(first.waitForLine(expected), expected);
    // Closing standard input makes watchMessages leave the event loop with status 0.
    first.process().closeWriteChannel();
    QVERIFY(first.finish(&exitCode));
    QCOMPARE(exitCode, 0);
    // The primary's notice of the second launch appears on its standard error.
    QVERIFY(first.errors().contains("Quorvex Firmware is instanceStarted!"));
}

void TestSingleInstanceApp::programBinarySecondLaunchExits()
{
    // The built program is found through the build-directory macro.
    const QString program = QStringLiteral(QUORVEX_BINARY_DIR "/bin/quorvex-firmware-tool");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString scope = "program-binary";
    const QProcessEnvironment environment = programEnvironment(dir, scope);
    // The name is built the way the program builds it: its file name, the scope as user data, its
    // canonical path and the user, with no version set.
    GuardName identity;
    identity.applicationName = QFileInfo(program).fileName();
    identity.userData = QStringList{ scope };
    identity.executablePath = QFileInfo(program).canonicalFilePath();
    identity.userName = GuardPlatform::userName();
    identity.withUser = true;
    const QString name = identity.text();

    InstanceProcess first(program, {}, environment);
    first.process().setWorkingDirectory(dir.path());
    QVERIFY(first.start());
    // Primary once the block names it (looked at only once the program has made it).
    const auto namesFirst = [&] {
        // Opens the block only to look at it. If it is attached, running and names first's pid,
        // then first is primary.
        RawBlock block(name, false);
        return block.isAttached() && RawBlock::running(block.bytes()) && RawBlock::pid(block.bytes()) == first.pid();
    };
    // The check is retried up to the hang limit, since the program makes the block some time after
    // it starts.
    QTRY_VERIFY_WITH_TIMEOUT(namesFirst(), InstanceProcess::HangLimitMs);

    InstanceProcess second(program, {}, environment);
    second.process().setWorkingDirectory(dir.path());
    QVERIFY(second.start());
    int exitCode = -1;
    QVERIFY(second.finish(&exitCode));
    QCOMPARE(exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(first.errors().contains("Quorvex Firmware is instanceStarted!"), InstanceProcess::HangLimitMs);
    // The first program is still running after handling the second launch.
    QCOMPARE(first.process().state(), QProcess::Running);
    QVERIFY(!first.errors().contains(kInconsistentWarning));

    // The program cannot be closed from outside: end it, and clear what it leaves behind.
    first.process().kill();
    first.finish();
    QSharedMemory leftover(name);
    leftover.attach();
    leftover.detach(); // the last one to detach removes the segment
    // Removes the socket file left by the killed program, so later runs can listen under the same
    // name.
    QLocalServer::removeServer(name);
}

int main(int argc, char *argv[])
{
    // Five or more arguments are needed: the program, the marker, the identity, the options and
    // the allow flag.
    if (argc >= 5 && qstrcmp(argv[1], kInstance) == 0)
        return runGuardInstance(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], kProgram) == 0) {
        // With a count of 1, AppStartup::run sees only argv[0] and not "--program".
        int childArgc = 1;
        return AppStartup::run(childArgc, argv, AppStartup::mainPage(), watchMessages);
    }
    if (argc >= 2 && qstrcmp(argv[1], kExit) == 0)
        return 0;
    // Any other arguments mean a normal test run; QCoreApplication provides the event loop that
    // the QTRY checks and the child processes need.
    QCoreApplication app(argc, argv);
    TestSingleInstanceApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstanceapp.moc"
