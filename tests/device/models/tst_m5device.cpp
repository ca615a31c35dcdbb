// The M5 adapter model against the simulated M5 bootloader, through the real bridge: what the
// connection publishes, what lands in flash for an update, bad files refused before anything is
// erased, and how each failure of the adapter ends.
#include "M5TestRig.h"
#include "UpdateChecks.h"

#include <QtTest>

namespace {
constexpr quint32 Info = 0x08004000;
constexpr quint32 App = 0x08010000;
constexpr quint32 Read = 0x56;
constexpr quint32 Write = 0x57;

QByteArray sectors(std::initializer_list<int> list)
{
    QByteArray bytes;
    for (int s : list)
        bytes.append(char(s));
    return bytes;
}

M5Bootloader::Profile profile(const QString &version, int applicationSize = 5000)
{
    M5Bootloader::Profile p;
    p.version = version;
    p.uniqueId = QByteArray::fromHex("1d0039000d5137343339383a");
    p.applicationSize = applicationSize;
    return p;
}
} // namespace

class TestM5Device : public QObject
{
    Q_OBJECT
private slots:
    void connection_data();
    void connection();
    void readFlashChunks_data();
    void readFlashChunks();
    void update_data();
    void update();
    void badFilesRefusedBeforeErase_data();
    void badFilesRefusedBeforeErase();
    void adapterFailures_data();
    void adapterFailures();
    void interruptedUpdateLeavesNoRecord();
    void unsupportedOperationsTouchNothing();
};

void TestM5Device::connection_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<quint32>("spoilAt");
    QTest::addColumn<int>("wrongReplyAfter");
    QTest::addColumn<QString>("expectedVersion");
    QTest::addColumn<bool>("serialPublished");
    QTest::addColumn<QString>("warning");

    const QString none;
    QTest::newRow("healthy") << "1.4.12" << 0u << -1 << "1.4.12" << true << none;
    QTest::newRow("version 2.0.15") << "2.0.15" << 0u << -1 << "2.0.15" << true << none;
    QTest::newRow("start mark missing") << "1.4.12" << Info << -1 << "" << true << "DeviceError_FirmwareLost";
    QTest::newRow("end mark missing") << "1.4.12" << Info + 255 << -1 << "" << true << "DeviceError_FirmwareLost";
    // The factory block takes two replies, the identifier one, the information block five.
    QTest::newRow("factory block unreadable") << "1.4.12" << 0u << 1 << "" << false << "read factory Info failure!";
    QTest::newRow("identifier unreadable") << "1.4.12" << 0u << 2 << "" << false << "read factory Info failure!";
    QTest::newRow("information block unreadable")
        << "1.4.12" << 0u << 7 << "" << false << "read firmware Info failure!";
}

void TestM5Device::connection()
{
    QFETCH(QString, version);
    QFETCH(quint32, spoilAt);
    QFETCH(int, wrongReplyAfter);
    QFETCH(QString, expectedVersion);
    QFETCH(bool, serialPublished);
    QFETCH(QString, warning);

    M5TestRig rig(profile(version));
    if (spoilAt)
        rig.adapter->setFlash(spoilAt, QByteArray(1, '\0'));
    if (wrongReplyAfter >= 0)
        rig.adapter->setFault(M5Bootloader::WrongHeader, wrongReplyAfter);
    LogCapture log;
    QVERIFY(rig.device->tryConnected());

    QVERIFY(rig.device->connected());
    QCOMPARE(rig.device->version(), expectedVersion);
    QCOMPARE(rig.device->serialNumber(), serialPublished ? QString("1d0039000d5137343339383a") : QString());
    QCOMPARE(rig.device->image(), QString("qrc:/images/M5.png"));
    QCOMPARE(rig.device->vid(), 3642.0);
    QCOMPARE(rig.device->pid(), 46193.0);
    if (!warning.isEmpty())
        QCOMPARE(log.count(QtWarningMsg, "^" + QRegularExpression::escape(warning) + "$"), 1);
    if (serialPublished) {
        // Factory block as stored, with the identifier in bytes 1 to 12.
        QByteArray expected = rig.adapter->flash(0x08003FC0, 64);
        expected.replace(1, 12, rig.adapter->uniqueId());
        QCOMPARE(rig.device->factoryBlock(), expected);
        QCOMPARE(rig.adapter->commandLog(), QList<quint32>(QList<quint32>() << Read << Read << Read << Read << Read
                                                            << Read << Read << Read));
    }
    // Reading the information neither writes nor raises busying, and no error is shown.
    QVERIFY(rig.adapter->eraseHistory().isEmpty());
    QCOMPARE(rig.commands(Write), 0);
    QVERIFY(!rig.device->busying());
    QCOMPARE(rig.device->progress(), 0.0);
    QVERIFY(rig.errors->isEmpty());
}

void TestM5Device::readFlashChunks_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("reports");

    QTest::newRow("identifier, one piece") << 0x1FFF7A10u << 12 << 1;
    QTest::newRow("information block, 4 x 52 + 48") << Info << 256 << 5;
    QTest::newRow("53 bytes") << App << 53 << 2;
}

void TestM5Device::readFlashChunks()
{
    QFETCH(quint32, address);
    QFETCH(int, length);
    QFETCH(int, reports);

    M5TestRig rig;
    const QByteArray expected = address == 0x1FFF7A10u ? rig.adapter->uniqueId() : rig.adapter->flash(address, length);
    UpdateChecks::readsInPieces(rig, address, length, expected, reports);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rig.progressValues().at(0), double(qMin(length, 52)) / length);
}

void TestM5Device::update_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<QByteArray>("erased");

    QTest::newRow("100 bytes over a larger application") << 300000 << 100 << sectors({1, 4});
    QTest::newRow("one byte into sector 5") << 5000 << 0x10001 << sectors({1, 4, 5});
    QTest::newRow("128 KiB") << 5000 << 131072 << sectors({1, 4, 5});
    QTest::newRow("whole application area") << 70000 << 0xF0000 << sectors({1, 4, 5, 6, 7, 8, 9, 10, 11});
}

void TestM5Device::update()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(QByteArray, erased);

    M5TestRig rig(profile("1.4.12", oldSize));
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    const QByteArray app = M5TestFile::application(newSize, 0x5D);
    const QString path = rig.writeFile("m5.bin", M5TestFile::make("2.7.130", app));

    // Byte for byte: the block the adapter expects, the application, and erased flash after it
    // up to the end of the last sector erased; the rest of the flash as it was.
    QByteArray expected = before;
    for (char sector : erased) {
        const int s = quint8(sector);
        expected.replace(int(FlashBootloader::sectorAddress(s) - FlashBootloader::FlashBase),
                         FlashBootloader::sectorSize(s), QByteArray(FlashBootloader::sectorSize(s), '\xFF'));
    }
    expected.replace(int(Info - FlashBootloader::FlashBase), 256, M5Bootloader::informationBlock("2.7.130", app));
    expected.replace(int(App - FlashBootloader::FlashBase), app.size(), app);
    QByteArray recordWhileWriting;
    UpdateChecks::updates(rig, path, "2.7.130", expected, &recordWhileWriting);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rig.adapter->eraseHistory(), QList<QByteArray>{erased});
    // The application went first and the record last: while the application's first piece was
    // written the record's sector was still erased.
    QCOMPARE(recordWhileWriting, QByteArray(256, '\xFF'));
}

void TestM5Device::badFilesRefusedBeforeErase_data()
{
    UpdateChecks::badFileColumns();

    const QString md5 = "Update file md5 error!";
    const QString type = "Update file type error!";
    const QString large = "The firmware file is too large for this adapter!";
    const QString damage = "DeviceError_FirmwareFileDamage file md5 error";
    const QString wrongType = "DeviceError_FirmwareFileDamage file type error";
    const QByteArray app = M5TestFile::application(3000);
    const QByteArray plain = M5TestFile::plainText("Quorvex_M5", "3.0.1", app);

    UpdateChecks::unreadableFileRows(M5TestFile::make("3.0.1", app), plain, md5, damage, large);
    // Whole blocks of good content (29 + 3011 bytes) and a last block that is not padding:
    // stripping its claimed 16 bytes unchecked would leave exactly the good content.
    const QByteArray blocks = M5TestFile::plainText("Quorvex_M5", "3.0.1", M5TestFile::application(3011));
    QTest::newRow("bad padding") << M5TestFile::encryptUnpadded(blocks + QByteArray(15, '\0') + '\x10') << true
                                 << md5 << damage;
    QTest::newRow("another model") << M5TestFile::encrypt(M5TestFile::plainText("Quorvex_T8", "3.0.1", app)) << true
                                   << type << wrongType;
    QTest::newRow("no application") << M5TestFile::encrypt(M5TestFile::plainText("Quorvex_M5", "3.0.1", QByteArray()))
                                    << true << type << wrongType;
    QTest::newRow("application larger than the flash")
        << M5TestFile::make("3.0.1", M5TestFile::application(0xF0000 + 1)) << true << large << QString();
}

void TestM5Device::badFilesRefusedBeforeErase()
{
    M5TestRig rig;
    UpdateChecks::refusesBadFile(rig);
}

void TestM5Device::adapterFailures_data()
{
    UpdateChecks::faultColumns();
    QTest::addColumn<bool>("flashKept");

    const QStringList updateError{"Update error!"};
    const QStringList eraseError{"Erase error!"};
    // The update writes the application in 58 pieces, then the block in 5. Adapter faults skip
    // `after` matching commands; "drop" loses every reply once `after` pieces were written
    // (-1: once the last piece was written).
    QTest::newRow("erase refused") << "erase-refused" << 0 << eraseError << "1.4.12" << true;
    QTest::newRow("erase never answered") << "drop" << 0 << eraseError << "1.4.12" << false;
    QTest::newRow("application read back differs") << "readback-differs" << 2 << updateError << "" << false;
    QTest::newRow("application's end read back differs") << "readback-differs" << 57 << updateError << "" << false;
    // The application is complete here, but the block is not.
    QTest::newRow("block read back differs") << "readback-differs" << 60 << updateError << "" << false;
    QTest::newRow("write reply names another address") << "wrong-header" << 30 << updateError << "" << false;
    QTest::newRow("write reply never comes") << "drop" << 20 << updateError << "" << false;
    QTest::newRow("adapter vanishes while writing") << "vanish" << 50 << updateError << "" << false;
    QTest::newRow("read-back never answered") << "drop" << -1 << updateError << "" << false;
}

void TestM5Device::adapterFailures()
{
    QFETCH(QStringList, expectedErrors);
    QFETCH(bool, flashKept);

    M5TestRig rig(profile("1.4.12"), 200);
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    const QByteArray app = M5TestFile::application(3000);
    const QString path = rig.writeFile("m5.bin", M5TestFile::make("1.5.0", app));
    // One sector erase whatever goes wrong after it.
    UpdateChecks::failsUpdate(rig, path, "1.5.0", 1);
    if (QTest::currentTestFailed())
        return;
    if (flashKept) {
        QCOMPARE(rig.commands(Write), 0);
        QVERIFY(rig.adapter->dump() == before);
    }
    if (expectedErrors == QStringList{"Erase error!"})
        QCOMPARE(rig.commands(Write), 0);
}

void TestM5Device::interruptedUpdateLeavesNoRecord()
{
    M5TestRig rig(profile("1.4.12"));
    const QByteArray app = M5TestFile::application(3000, 0x44);
    const QString path = rig.writeFile("m5.bin", M5TestFile::make("1.6.0", app));
    // The erase and 29 of the application's 58 pieces of 52 bytes, then the adapter is gone.
    UpdateChecks::interruptedUpdateLeavesNoRecord(rig, path, "1.6.0", app, 29 * 52);
}

void TestM5Device::unsupportedOperationsTouchNothing()
{
    M5TestRig rig;
    const QString path = rig.writeFile("m5.bin", M5TestFile::make("1.5.0", M5TestFile::application(100)));
    UpdateChecks::unsupportedOperationsTouchNothing(rig, path, "1.5.0", [] {});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(rig.busy->isEmpty());
}

QTEST_MAIN(TestM5Device)
#include "tst_m5device.moc"
