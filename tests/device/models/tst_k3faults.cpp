// Every injected fault ends each K3 operation in bounded time with its error texts and busying
// false, and the same operation succeeds once the fault is gone.
#include "K3TestRig.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
// A fixed serial given to the profile, so connectionFaults can compare the published text exactly.
const QByteArray Serial = QByteArray::fromHex("a1b2c3d4e5f6071829304a5b");

// The operations and faults that operationFaults combines row by row.
enum Operation { Update, FactoryRestore, Backup, Restore, BootMode };
enum Fault { EraseRefused, ReadBackDiffers, WrongHeader, NoReply, Vanish };

// Adapter faults hit after count reports. NoReply ignores count and drops every reply, and Vanish
// unplugs the adapter after count reports.
void inject(K3TestRig &rig, Fault fault, int count)
{
    switch (fault) {
    case EraseRefused:
        rig.adapter->setFault(K3Bootloader::EraseRefused, count);
        break;
    case ReadBackDiffers:
        rig.adapter->setFault(K3Bootloader::ReadBackDiffers, count);
        break;
    case WrongHeader:
        rig.adapter->setFault(K3Bootloader::WrongHeader, count);
        break;
    case NoReply:
        rig.transport->setDropReplies(-1);
        break;
    case Vanish:
        rig.transport->setVanishAfter(count);
        break;
    }
}

// Clears both fault sets. After Vanish the adapter is plugged in again and the device reconnected,
// because the earlier connection is gone.
void repair(K3TestRig &rig, Fault fault)
{
    rig.adapter->clearFaults();
    rig.transport->clearFaults();
    if (fault == Vanish) {
        rig.adapterId = rig.bus.plug(rig.adapter);
        QVERIFY(rig.device->tryConnected());
    }
}
} // namespace

// Registers the enums so they can be used as QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Fault)

class TestK3Faults : public QObject
{
    Q_OBJECT
private slots:
    void operationFaults_data();
    void operationFaults();
    void connectionFaults_data();
    void connectionFaults();
    void updateAfterFailedConnection();
};

void TestK3Faults::operationFaults_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("count"); // reports served normally before the fault hits
    QTest::addColumn<QString>("expectedError");
    QTest::addColumn<QString>("success");

    const QString erase = QStringLiteral("Erase error!");
    const QString verify = QStringLiteral("Write to flash data verify error!");
    const QString write = QStringLiteral("Write to flash error!");
    const QString backup = QStringLiteral("Data backup error!");
    const QString updated = QStringLiteral("Firmware updated successfully!");
    const QString restored = QStringLiteral("Default settings restored!");
    const QString saved = QStringLiteral("Data backup saved!");
    const QString dataRestored = QStringLiteral("Data restored!");

    // With no reply or a refused erase, the first erase fails, so write operations report an erase
    // error.
    QTest::newRow("update: erase refused") << Update << EraseRefused << 0 << erase << updated;
    QTest::newRow("update: read-back differs") << Update << ReadBackDiffers << 5 << verify << updated;
    QTest::newRow("update: wrong erase header") << Update << WrongHeader << 0 << erase << updated;
    QTest::newRow("update: wrong write header") << Update << WrongHeader << 3 << write << updated;
    QTest::newRow("update: reply never comes") << Update << NoReply << 0 << erase << updated;
    QTest::newRow("update: vanishes mid-write") << Update << Vanish << 4 << write << updated;

    QTest::newRow("factory: erase refused") << FactoryRestore << EraseRefused << 0 << erase << restored;
    QTest::newRow("factory: read-back differs") << FactoryRestore << ReadBackDiffers << 320 << verify << restored;
    QTest::newRow("factory: reply never comes") << FactoryRestore << NoReply << 0 << erase << restored;
    QTest::newRow("factory: vanishes mid-write") << FactoryRestore << Vanish << 200 << write << restored;

    QTest::newRow("backup: wrong read header") << Backup << WrongHeader << 10 << backup << saved;
    // A backup only reads, so every fault there ends with the backup error text.
    QTest::newRow("backup: reply never comes") << Backup << NoReply << 0 << backup << saved;
    QTest::newRow("backup: vanishes mid-read") << Backup << Vanish << 100 << backup << saved;

    QTest::newRow("restore: erase refused") << Restore << EraseRefused << 0 << erase << dataRestored;
    QTest::newRow("restore: read-back differs") << Restore << ReadBackDiffers << 317 << verify << dataRestored;
    QTest::newRow("restore: wrong write header") << Restore << WrongHeader << 1 << write << dataRestored;
    QTest::newRow("restore: reply never comes") << Restore << NoReply << 0 << erase << dataRestored;
    QTest::newRow("restore: vanishes mid-write") << Restore << Vanish << 2 << write << dataRestored;

    // A boot-mode change shows no success message, so the success column is empty.
    QTest::newRow("boot mode: erase refused") << BootMode << EraseRefused << 0 << erase << QString();
    QTest::newRow("boot mode: read-back differs") << BootMode << ReadBackDiffers << 0 << verify << QString();
    QTest::newRow("boot mode: reply never comes") << BootMode << NoReply << 0 << erase << QString();
}

void TestK3Faults::operationFaults()
{
    QFETCH(Operation, operation);
    QFETCH(Fault, fault);
    QFETCH(int, count);
    QFETCH(QString, expectedError);
    QFETCH(QString, success);

    // The adapter starts in mode 1, which a failed boot-mode change must leave published.
    K3TestRig rig(K3TestRig::profile(QStringLiteral("5.6.0"), 1, Serial));
    rig.adapter->setFlash(0x0800407F, QByteArray(1, '\x22')); // a user setting no step of 5.6.0 resets
    QVERIFY(rig.connect());
    const QString firmware = rig.writeFile("fw.bin", K3TestRig::firmware(3000));
    const QString backupPath = rig.path("data.bkp");
    // A backup is taken while the adapter is healthy, which gives Restore a file to use.
    rig.device->dataBackupFile(backupPath);
    QVERIFY(QFile::exists(backupPath));
    // Snapshot of the healthy flash, against which the repaired Restore run is compared.
    const QByteArray goodFlash = rig.adapter->dump();

    // The same operation runs twice: once under the fault, and again after repair.
    auto run = [&] {
        switch (operation) {
        case Update:
            rig.device->updateFirmwareFile(firmware, QStringLiteral("5.6.1"));
            break;
        case FactoryRestore:
            rig.device->restoreFirmwareFile(firmware, QStringLiteral("5.6.1"));
            break;
        case Backup:
            rig.device->dataBackupFile(backupPath);
            break;
        case Restore:
            rig.device->dataRestoreFile(backupPath);
            break;
        case BootMode:
            rig.device->setBootMode(BaseDevice::SWITCH);
            // setBootMode runs on the thread pool, so the test waits for it to finish.
            QThreadPool::globalInstance()->waitForDone();
            break;
        }
    };

    // Spies are cleared so only this run's texts and busying changes are compared.
    rig.clearSpies();
    inject(rig, fault, count);
    QElapsedTimer timer;
    timer.start();
    run();
    // The elapsed time is logged, not asserted; the run returning at all shows the end is bounded.
    qInfo("operation ended %lld ms after the fault", timer.elapsed());
    QCOMPARE(rig.errorTexts(), K3TestRig::tr(QStringList{expectedError}));
    QVERIFY(rig.messageTexts().isEmpty());
    QVERIFY(!rig.device->busying());
    // The busying spy either never fired or last reported false.
    QVERIFY(rig.busy->isEmpty() || !rig.busy->last().value(0).toBool());
    QCOMPARE(rig.device->progress(), 0.0);
    if (operation == BootMode)
        QCOMPARE(rig.device->bootMode(), 1); // the mode the adapter had
    if (operation == Update && fault == ReadBackDiffers) {
        // The write stopped in the information sector: the erased firmware area stays blank.
        QCOMPARE(rig.flash(0x08040000, 64), QByteArray(64, '\xFF'));
    }

    // Repairing also reconnects after Vanish, so the retry runs on a live adapter.
    repair(rig, fault);
    rig.clearSpies();
    run();
    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.messageTexts(), success.isEmpty() ? QStringList() : K3TestRig::tr(QStringList{success}));
    QVERIFY(!rig.device->busying());
    switch (operation) {
    case Update:
        QCOMPARE(rig.device->version(), QStringLiteral("5.6.1"));
        // The firmware is at 0x08040000, followed by the 55 AA end mark.
        QCOMPARE(rig.flash(0x08040000, 3002), K3TestRig::firmware(3000) + QByteArray("\x55\xAA", 2));
        // The failed attempt did not make the retry treat the settings as from an unknown firmware.
        QCOMPARE(rig.flash(0x0800407F, 1), QByteArray(1, '\x22'));
        break;
    case FactoryRestore:
        QCOMPARE(rig.device->version(), QStringLiteral("5.6.1"));
        // A record's mark sits after its 2-byte length and 62 zero bytes, at offset 64.
        QCOMPARE(rig.flash16(0x08008000 + 64), quint16(0x55AA));
        break;
    case Restore:
        // Dump offsets 0x4000 through 0x3FFFF must match the healthy snapshot.
        QVERIFY(rig.adapter->dump().mid(0x4000, 0x3C000) == goodFlash.mid(0x4000, 0x3C000));
        break;
    case Backup:
        break;
    case BootMode:
        QCOMPARE(rig.device->bootMode(), 3);
        // 0x08004082 is the boot-mode byte at Info + 0x82.
        QCOMPARE(int(quint8(rig.flash(0x08004082, 1).at(0))), 3);
        break;
    }
}

void TestK3Faults::connectionFaults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("count");

    QTest::newRow("reply never comes") << NoReply << 0;
    // After 20 served reports the header is wrong, which interrupts the information read partway
    // through.
    QTest::newRow("wrong header") << WrongHeader << 20;
    QTest::newRow("vanishes during the read") << Vanish << 50;
}

void TestK3Faults::connectionFaults()
{
    QFETCH(Fault, fault);
    QFETCH(int, count);

    K3TestRig rig(K3TestRig::profile(QStringLiteral("5.6.0"), 2, Serial));
    inject(rig, fault, count);
    // The result is not checked because this connect is expected to fail.
    rig.connect();
    QCOMPARE(rig.errorTexts(), K3TestRig::tr(QStringList{QStringLiteral("The adapter does not answer!")}));
    QCOMPARE(rig.device->version(), QString());
    QCOMPARE(rig.device->serialNumber(), QString());
    QVERIFY(rig.adapter->eraseHistory().isEmpty());

    // Nothing may be rewritten from an information sector that was never read.
    rig.device->setBootMode(BaseDevice::XB360_PC);
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(rig.adapter->eraseHistory().isEmpty());

    rig.adapter->clearFaults();
    rig.transport->clearFaults();
    if (fault == Vanish)
        rig.adapterId = rig.bus.plug(rig.adapter);
    // The retry uses a fresh device, so nothing from the failed connection carries over.
    rig.createDevice();
    QVERIFY(rig.connect());
    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.device->version(), QStringLiteral("5.6.0"));
    QCOMPARE(rig.device->serialNumber(), QStringLiteral("a1b2c3d4e5f6071829304a5b"));
    // The profile's mode 2 is read back now that the sector is available.
    QCOMPARE(rig.device->bootMode(), 2);
}

void TestK3Faults::updateAfterFailedConnection()
{
    K3TestRig rig(K3TestRig::profile(QStringLiteral("5.6.0"), 2, Serial));
    // A user field at Info + 0x90 that must survive the later update.
    rig.adapter->setFlash(0x08004090, QByteArray("keep"));
    // A count of -1 drops every reply, so the connection never completes.
    rig.transport->setDropReplies(-1);
    rig.connect();
    QCOMPARE(rig.device->version(), QString());
    const QString firmware = rig.writeFile("fw.bin", K3TestRig::firmware(3000));

    // Still not answering: nothing is erased.
    rig.clearSpies();
    // The update checks the adapter before erasing anything.
    rig.device->updateFirmwareFile(firmware, QStringLiteral("5.6.1"));
    QCOMPARE(rig.errorTexts(), K3TestRig::tr(QStringList{QStringLiteral("The adapter does not answer!")}));
    QVERIFY(rig.adapter->eraseHistory().isEmpty());
    QVERIFY(!rig.device->busying());

    // Answering again: the settings are read first and carried over, not replaced by defaults.
    rig.transport->clearFaults();
    // With replies flowing again, the update first reads the information sector it lacks.
    rig.clearSpies();
    rig.device->updateFirmwareFile(firmware, QStringLiteral("5.6.1"));
    QCOMPARE(rig.errorTexts(), QStringList());
    QCOMPARE(rig.device->version(), QStringLiteral("5.6.1"));
    QCOMPARE(rig.flash(0x08004090, 4), QByteArray("keep"));
    // The stored mode 2 is carried over into the new sector.
    QCOMPARE(int(rig.flash(0x08004082, 1).at(0)), 2);
}

QTEST_MAIN(TestK3Faults)
#include "tst_k3faults.moc"
