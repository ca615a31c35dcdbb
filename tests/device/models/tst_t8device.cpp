// The T8 adapter model against the simulated T8 (in upgrade mode or in normal operation),
// through the real bridge: how it is found and restarted, what the information read publishes,
// what lands in flash for an update, bad files refused before anything is erased, and how each
// failure of the adapter ends.
#include "LogCapture.h"
#include "T8TestRig.h"
#include "UpdateChecks.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <QtTest>

namespace {
// Start of the hardware block, the information block 256 bytes later, and the application; Write
// is the write command's code as counted by rig.commands().
constexpr quint32 Hardware = 0x08004000;
constexpr quint32 Info = 0x08004100;
constexpr quint32 App = 0x08005000;
constexpr quint32 Write = 0x57;

T8Bootloader::Profile profile(const QString &version = "2.1.7", int applicationSize = 6000)
{
    // Defaults: version 2.1.7 and a 6000-byte application.
    T8Bootloader::Profile p;
    p.version = version;
    p.applicationSize = applicationSize;
    return p;
}

// The data of one erase-region command: start and length.
QByteArray region(quint32 start, quint32 length)
{
    // Same eight-byte start and length layout the erase command carries, for comparing with
    // eraseHistory().
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint32>(start, bytes.data());
    qToLittleEndian<quint32>(length, bytes.data() + 4);
    return bytes;
}

QString md5Hex(const QByteArray &bytes)
{
    // The serial number is this lowercase hex MD5, always 32 characters, even for empty input.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
} // namespace

class TestT8Device : public QObject
{
    Q_OBJECT
private slots:
    void connection_data();
    void connection();
    void upgradeIdentitiesInOrder();
    void noAdapter();
    void information_data();
    void information();
    void serialNumber_data();
    void serialNumber();
    void bootFlag_data();
    void bootFlag();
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

void TestT8Device::connection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("bootProduct");

    // Each start mode is tried with both bootloader product ids.
    QTest::newRow("upgrade mode") << int(T8TestRig::Upgrade) << int(T8Bootloader::BootProductId);
    QTest::newRow("upgrade mode, first generation") << int(T8TestRig::Upgrade) << int(T8Bootloader::BootV1ProductId);
    QTest::newRow("normal operation") << int(T8TestRig::NormalOperation) << int(T8Bootloader::BootProductId);
    QTest::newRow("normal operation, first generation")
        << int(T8TestRig::NormalOperation) << int(T8Bootloader::BootV1ProductId);
}

void TestT8Device::connection()
{
    QFETCH(int, start);
    QFETCH(int, bootProduct);

    T8Bootloader::Profile p = profile("2.4.19");
    p.productId = quint16(bootProduct);
    T8TestRig rig(p, T8TestRig::Start(start));
    // Spy created before tryConnected so the one connectedChanged it emits is caught.
    QSignalSpy connectedSpy(rig.device, &BaseDevice::connectedChanged);

    QVERIFY(rig.device->tryConnected());

    QVERIFY(rig.device->connected());
    QCOMPARE(connectedSpy.size(), 1);
    // The information is read before tryConnected returns.
    QCOMPARE(rig.device->version(), QString("2.4.19"));
    // The serial number is the MD5 of the profile's uniqueId.
    QCOMPARE(rig.device->serialNumber(), md5Hex(p.uniqueId));
    QCOMPARE(rig.device->vid(), 3642.0);
    QCOMPARE(rig.device->pid(), double(bootProduct));
    QVERIFY(rig.bootloaderId() != 0);
    // The bridge ends up talking to the bootloader's bus id.
    QCOMPARE(rig.transport->adapterId(), rig.bootloaderId());
    // rig.commands() counts no restart command, while the application, when the rig has one,
    // counts one restart and no bus id still maps to it.
    QCOMPARE(rig.commands(T8Application::Restart), 0);
    if (rig.application) {
        // Told once to restart; it left the bus and came back as its bootloader.
        QCOMPARE(rig.application->restartCount(), 1);
        for (quint64 id : rig.bus.ids())
            QVERIFY(rig.bus.adapter(id) != rig.application);
    }
    // The published blocks are the bootloader's static hardware and auxiliary blocks and the 256
    // bytes at Info.
    QCOMPARE(rig.device->hardwareBlock(), T8Bootloader::hardwareBlock());
    QCOMPARE(rig.device->auxiliaryBlock(), T8Bootloader::auxiliaryBlock());
    QCOMPARE(rig.device->informationBlock(), rig.adapter->flash(Info, 256));
}

void TestT8Device::upgradeIdentitiesInOrder()
{
    // Both upgrade-mode identities on the bus: the first generation's is taken, the other
    // adapter is never spoken to.
    T8Bootloader::Profile first = profile("2.0.3");
    first.productId = T8Bootloader::BootV1ProductId;
    T8TestRig rig(first, T8TestRig::Upgrade);
    auto other = std::make_shared<T8Bootloader>(profile("3.3.3"));
    rig.bus.plug(other);

    QVERIFY(rig.device->tryConnected());
    QCOMPARE(rig.device->pid(), double(T8Bootloader::BootV1ProductId));
    QCOMPARE(rig.device->version(), QString("2.0.3"));
    // A count of zero shows nothing at all was sent to the second adapter, not even a probe.
    QCOMPARE(other->commandCount(), 0);
}

void TestT8Device::noAdapter()
{
    // With no adapter, tryConnected fails, emits no signal, publishes nothing and sends no
    // command.
    T8TestRig rig(profile(), T8TestRig::Absent);
    QSignalSpy connectedSpy(rig.device, &BaseDevice::connectedChanged);
    QVERIFY(!rig.device->tryConnected());
    QVERIFY(!rig.device->connected());
    QVERIFY(connectedSpy.isEmpty());
    QCOMPARE(rig.device->version(), QString());
    QCOMPARE(rig.device->serialNumber(), QString());
    QCOMPARE(rig.adapter->commandCount(), 0);
}

void TestT8Device::information_data()
{
    // spoilAt writes one 0x12 byte there, breaking a start or end mark; wrongReplyAfter makes
    // replies carry a wrong header after that many good ones.
    QTest::addColumn<quint32>("spoilAt");
    QTest::addColumn<int>("wrongReplyAfter");
    QTest::addColumn<bool>("serialPublished");
    QTest::addColumn<bool>("versionPublished");
    QTest::addColumn<QString>("warning");

    QTest::newRow("healthy") << 0u << -1 << true << true << QString();
    // Each block takes five replies, the identifier one.
    QTest::newRow("hardware block unreadable") << 0u << 0 << false << false << "DeviceError_Read_DEV_INFO";
    QTest::newRow("hardware block without start mark")
        << Hardware << -1 << false << false << "DeviceError_HardwareFailure";
    QTest::newRow("hardware block without end mark")
        << Hardware + 255 << -1 << false << false << "DeviceError_HardwareFailure";
    QTest::newRow("auxiliary block unreadable") << 0u << 5 << false << false << "DeviceError_Read_DEV_INFO";
    QTest::newRow("information block unreadable") << 0u << 10 << false << false << "DeviceError_Read_DEV_INFO";
    QTest::newRow("identifier unreadable") << 0u << 15 << false << false << "DeviceError_Serial_Number";
    // A spoiled information block still publishes the serial number but no version.
    QTest::newRow("firmware lost") << Info << -1 << true << false << "DeviceError_FirmwareLost";
    QTest::newRow("firmware lost, end mark") << Info + 255 << -1 << true << false << "DeviceError_FirmwareLost";
}

void TestT8Device::information()
{
    QFETCH(quint32, spoilAt);
    QFETCH(int, wrongReplyAfter);
    QFETCH(bool, serialPublished);
    QFETCH(bool, versionPublished);
    QFETCH(QString, warning);

    T8TestRig rig(profile("2.9.1"));
    if (spoilAt)
        rig.adapter->setFlash(spoilAt, QByteArray(1, '\x12'));
    if (wrongReplyAfter >= 0)
        rig.adapter->setFault(T8Bootloader::WrongHeader, wrongReplyAfter);
    LogCapture log;
    // tryConnected succeeds in every row: information failures change what is published, not the
    // connection.
    QVERIFY(rig.device->tryConnected());
    QCOMPARE(rig.device->serialNumber(), serialPublished ? md5Hex(T8Bootloader::Profile().uniqueId) : QString());
    QCOMPARE(rig.device->version(), versionPublished ? QString("2.9.1") : QString());
    if (!warning.isEmpty())
        QCOMPARE(log.count(QtWarningMsg, "^" + warning + "$"), 1);
    else
        QCOMPARE(log.count(QtWarningMsg, "DeviceError"), 0);
    // Information failures raise no user-facing error and leave progress at zero.
    QVERIFY(rig.errors->isEmpty());
    QCOMPARE(rig.device->progress(), 0.0);
}

void TestT8Device::serialNumber_data()
{
    QTest::addColumn<QByteArray>("area");
    QTest::addColumn<QByteArray>("digested");

    // Bytes 0x81 to 0xA0 contain no zero, so all 32 are digested.
    QByteArray full(32, '\0');
    for (int i = 0; i < full.size(); ++i)
        full[i] = char(0x81 + i);
    const QByteArray ab = QByteArray("AB") + QByteArray(30, '\0');
    QTest::newRow("zero after two bytes") << ab << QByteArray("AB");
    // An 8-byte area: the digest stops at the first zero and ignores "tail".
    QTest::newRow("zero inside, more after it") << QByteArray("xyz\0tail", 8) << QByteArray("xyz");
    QTest::newRow("no zero") << full << full;
    // A leading zero digests nothing, yet the serial number is still the 32-character MD5 of empty
    // input.
    QTest::newRow("zero first") << QByteArray(32, '\0') << QByteArray();
}

void TestT8Device::serialNumber()
{
    QFETCH(QByteArray, area);
    QFETCH(QByteArray, digested);

    T8TestRig rig;
    rig.adapter->setUniqueIdArea(area);
    QVERIFY(rig.device->tryConnected());
    QCOMPARE(rig.device->serialNumber(), md5Hex(digested));
    QCOMPARE(rig.device->serialNumber().size(), 32);
}

void TestT8Device::bootFlag_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("flagAfter");

    // Flag 1 is reported as 1 and cleared to 0; 0 is reported and left; 2 is reported as -1 and
    // left as it is.
    QTest::newRow("set: cleared") << 1 << 1 << 0;
    QTest::newRow("clear") << 0 << 0 << 0;
    QTest::newRow("unknown value left alone") << 2 << -1 << 2;
}

void TestT8Device::bootFlag()
{
    QFETCH(int, flag);
    QFETCH(int, result);
    QFETCH(int, flagAfter);

    T8Bootloader::Profile p = profile();
    p.bootFlag = quint8(flag);
    T8TestRig rig(p);
    QVERIFY(rig.device->tryConnected());
    QCOMPARE(rig.device->bootFlag(), result);
    QCOMPARE(int(rig.adapter->bootFlag()), flagAfter);
    // Every row queries once; only flag 1 sends the clear.
    QCOMPARE(rig.commands(T8Bootloader::BootFlagQuery), 1);
    QCOMPARE(rig.commands(T8Bootloader::BootFlagClear), flag == 1 ? 1 : 0);
    // The version is published whatever the flag.
    QCOMPARE(rig.device->version(), QString("2.1.7"));
}

void TestT8Device::readFlashChunks_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("reads");

    // 200 = 56 × 3 + 32, so four reads; 57 bytes need two, and an unaligned start at App + 7 still
    // reads 56 bytes in one.
    QTest::newRow("200 bytes: 56, 56, 56, 32") << App << 200 << 4;
    QTest::newRow("one whole chunk") << App + 7 << 56 << 1;
    QTest::newRow("one byte more") << App << 57 << 2;
    QTest::newRow("one byte") << Info + 5 << 1 << 1;
    QTest::newRow("identifier area") << 0x1FFFF7E8u << 32 << 1;
}

void TestT8Device::readFlashChunks()
{
    QFETCH(quint32, address);
    QFETCH(int, length);
    QFETCH(int, reads);

    T8TestRig rig;
    // Addresses in 0x08000000 to 0x08100000 come from flash; otherwise the identifier area is the
    // uniqueId padded with zeros to 32 bytes.
    const QByteArray expected = address >= 0x08000000 && address < 0x08100000
        ? rig.adapter->flash(address, length)
        : T8Bootloader::Profile().uniqueId.leftJustified(32, '\0').mid(int(address - 0x1FFFF7E8), length);
    UpdateChecks::readsInPieces(rig, address, length, expected, reads);
}

void TestT8Device::update_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("newSize");
    QTest::addColumn<QString>("version");

    // A 100-byte application over a 50000-byte one leaves the old tail in place, since only the
    // new application's range is erased.
    QTest::newRow("100 bytes over a larger application") << 50000 << 100 << "2.2.0";
    QTest::newRow("same size") << 6000 << 6000 << "3.0.12";
    // 131072 bytes is 128 KiB, the largest accepted; one more is refused in
    // badFilesRefusedBeforeErase.
    QTest::newRow("128 KiB") << 6000 << 131072 << "2.15.255";
    // Majors 2 and 127 are accepted; 0, 1, 128 and 255 are refused as invalid files.
    QTest::newRow("lowest major accepted") << 6000 << 777 << "2.0.0";
    QTest::newRow("highest major accepted") << 6000 << 777 << "127.1.1";
}

void TestT8Device::update()
{
    QFETCH(int, oldSize);
    QFETCH(int, newSize);
    QFETCH(QString, version);

    T8TestRig rig(profile("2.1.7", oldSize));
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    const QByteArray app = M5TestFile::application(newSize, 0x6B);
    const QString path = rig.writeFile("t8.bin", T8TestRig::firmware(version, app));

    // Byte for byte: the record and the application in their erased regions, everything else
    // (bootloader, hardware and auxiliary blocks, an old application's tail) as it was.
    QByteArray expected = before;
    const QByteArray record = T8Bootloader::informationBlock(version, app);
    // The dump starts at FlashBase, so each address minus it is the index into the dump.
    expected.replace(int(Info - FlashBootloader::FlashBase), 256, record);
    expected.replace(int(App - FlashBootloader::FlashBase), app.size(), app);
    QByteArray recordWhileWriting;
    UpdateChecks::updates(rig, path, version, expected, &recordWhileWriting);
    // Later checks would only repeat a failure already reported.
    if (QTest::currentTestFailed())
        return;
    // Two erases: the record's region first, then exactly the application's.
    QCOMPARE(rig.adapter->eraseHistory(), (QList<QByteArray>{region(Info, 256), region(App, quint32(newSize))}));
    // The record region still reads all 0xFF while the application is written, so the record is
    // written only after the application.
    QCOMPARE(recordWhileWriting, QByteArray(256, '\xFF'));
    QCOMPARE(rig.device->informationBlock(), record);
}

void TestT8Device::badFilesRefusedBeforeErase_data()
{
    UpdateChecks::badFileColumns();

    // The messages are compared as the device emits them, letter for letter.
    const QString damaged = "Update firmware file damag!";
    const QString invalid = "Update invalid file!";
    const QString large = "The firmware file is too large for this adapter!";
    const QString damageWarning = "DeviceError_FirmwareFileDamage";
    const QString invalidWarning = "DeviceError_InvalidFile";
    const QByteArray app = M5TestFile::application(3000);
    const QByteArray plain = M5TestFile::plainText("Quorvex_T8", "3.0.1", app);

    UpdateChecks::unreadableFileRows(T8TestRig::firmware("3.0.1", app), plain, damaged, damageWarning, large);
    // A valid M5 firmware file is refused as damaged on a T8.
    QTest::newRow("M5 firmware") << M5TestFile::make("3.0.1", app) << true << damaged << damageWarning;
    QTest::newRow("major 1") << T8TestRig::firmware("1.9.9", app) << true << invalid << invalidWarning;
    QTest::newRow("major 0") << T8TestRig::firmware("0.0.1", app) << true << invalid << invalidWarning;
    QTest::newRow("major 0x80, negative as a signed byte")
        << T8TestRig::firmware("128.0.0", app) << true << invalid << invalidWarning;
    QTest::newRow("major 0xFF") << T8TestRig::firmware("255.1.0", app) << true << invalid << invalidWarning;
    QTest::newRow("no application") << T8TestRig::firmware("3.0.1", QByteArray()) << true << invalid << invalidWarning;
    // Too large is reported with the message but no DeviceError warning.
    QTest::newRow("application one byte over 128 KiB")
        << T8TestRig::firmware("3.0.1", M5TestFile::application(131073)) << true << large << QString();
}

void TestT8Device::badFilesRefusedBeforeErase()
{
    T8TestRig rig;
    UpdateChecks::refusesBadFile(rig);
}

void TestT8Device::adapterFailures_data()
{
    UpdateChecks::faultColumns();
    QTest::addColumn<int>("erases");
    QTest::addColumn<bool>("written");

    const QStringList updateError{"Update error!"};
    const QStringList eraseError{"Erase error!"};
    // The update erases two regions, writes the application in 54 pieces, then the record in 5.
    // Adapter faults skip `after` matching commands (wrong-header counts every reply); "drop"
    // loses every reply once `after` pieces were written (-1: once the last piece was written).
    QTest::newRow("record's erase refused") << "erase-refused" << 0 << eraseError << "2.1.7" << 1 << false;
    QTest::newRow("application's erase refused") << "erase-refused" << 1 << eraseError << "" << 2 << false;
    QTest::newRow("erase never answered") << "drop" << 0 << eraseError << "" << 1 << false;
    QTest::newRow("application read back differs") << "readback-differs" << 10 << updateError << "" << 2 << true;
    QTest::newRow("record read back differs") << "readback-differs" << 56 << updateError << "" << 2 << true;
    QTest::newRow("write reply names another address") << "wrong-header" << 30 << updateError << "" << 2 << true;
    QTest::newRow("write reply never comes") << "drop" << 20 << updateError << "" << 2 << true;
    QTest::newRow("adapter vanishes while writing") << "vanish" << 40 << updateError << "" << 2 << true;
    QTest::newRow("read-back never answered") << "drop" << -1 << updateError << "" << 2 << true;
}

void TestT8Device::adapterFailures()
{
    QFETCH(QString, versionAfter);
    QFETCH(int, erases);
    QFETCH(bool, written);

    // Each failure row starts from a connected adapter with version 2.1.7 and a 3000-byte update
    // to 2.5.0.
    T8TestRig rig(profile("2.1.7"), T8TestRig::Upgrade, 200);
    QVERIFY(rig.connect());
    const QByteArray before = rig.adapter->dump();
    const QString path = rig.writeFile("t8.bin", T8TestRig::firmware("2.5.0", M5TestFile::application(3000)));
    UpdateChecks::failsUpdate(rig, path, "2.5.0", erases);
    if (QTest::currentTestFailed())
        return;
    // `written` says whether any write command reached the adapter before the failure.
    QCOMPARE(rig.commands(Write) > 0, written);
    // Only when the old version survives must the whole flash be unchanged; otherwise the record
    // region must differ, erased or partly written.
    if (versionAfter == "2.1.7")
        QVERIFY(rig.adapter->dump() == before);
    else
        QVERIFY(rig.adapter->flash(Info, 256) != before.mid(int(Info - FlashBootloader::FlashBase), 256));
}

void TestT8Device::interruptedUpdateLeavesNoRecord()
{
    T8TestRig rig(profile("2.1.7"));
    const QByteArray app = M5TestFile::application(3000, 0x44);
    // 28 × 56 = 1568 bytes of the 3000-byte application are written before the adapter is gone.
    const QString path = rig.writeFile("t8.bin", T8TestRig::firmware("2.6.0", app));
    // Two erases and 28 of the application's 54 pieces of 56 bytes, then the adapter is gone;
    // plugged in again it waits in upgrade mode.
    UpdateChecks::interruptedUpdateLeavesNoRecord(rig, path, "2.6.0", app, 28 * 56);
}

void TestT8Device::unsupportedOperationsTouchNothing()
{
    T8TestRig rig;
    const QString path = rig.writeFile("t8.bin", T8TestRig::firmware("2.5.0", M5TestFile::application(100)));
    UpdateChecks::unsupportedOperationsTouchNothing(rig, path, "2.5.0",
                                                    [&rig] { rig.device->syncFirmwareInformation(); });
    if (QTest::currentTestFailed())
        return;
    // Busy is raised once and lowered once around the refused operation.
    QCOMPARE(rig.busyValues(), (QList<bool>{true, false}));
}

QTEST_MAIN(TestT8Device)
#include "tst_t8device.moc"
