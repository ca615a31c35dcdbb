/*
 * Drives the FirmwareManage controller through its firmware and data operations, with fakes for
 * the device, the firmware store and the file dialogs reached through ControllerFixture. Each test
 * fills the store with a catalog, settles the controller and enters a device page. It then invokes
 * an operation and checks the recorded device calls, the busy signals of controller and device,
 * the store's download log, the dialogs shown and the RecentDir setting. Catalog firmware passes
 * through FirmwareCache under the standard cache location, which test mode keeps apart from real
 * user data.
 */
#include "ControllerFixture.h"

#include <QSignalSpy>
#include <QStandardPaths>

namespace {
const QByteArray kNewFirmware("K3 firmware 5.2.50");
const QByteArray kOldFirmware("K3 firmware 5.2.44");

QString translated(const char *source)
{
    // Uses the controller's translation context so expected texts match whatever translator is
    // installed; with none installed, the source text comes back.
    return QCoreApplication::translate("FirmwareManage", source);
}

QStringList busyPulses(const QSignalSpy &spy)
{
    QStringList pulses;
    // Each emission's first argument becomes a string, so a run of busy flags reads, for example,
    // as true then false.
    for (const QList<QVariant> &args : spy)
        pulses << args.at(0).toString();
    return pulses;
}

// A controller on the K3 page with a two-entry catalog whose files the store holds.
struct K3Page : ControllerFixture
{
    K3Page()
    {
        // Entries are listed newest first, so index 0 is 5.2.50 and index 1 is 5.2.44.
        const QJsonObject fresh = CatalogFixture::entry("K3", "5.2.50", kNewFirmware);
        const QJsonObject older = CatalogFixture::entry("K3", "5.2.44", kOldFirmware);
        store->setObject("index.json", CatalogFixture::document(QJsonObject{{"K3", QJsonArray{fresh, older}}}));
        store->setObject("K3_v5.2.50.bin", kNewFirmware);
        store->setObject("K3_v5.2.44.bin", kOldFirmware);
        // The store is filled before settle and enter, so the catalog the controller reads already
        // holds both entries.
        settle();
        entered = enter(1);
    }

    QString cachePath(const QString &version) const
    {
        // A default-constructed cache gives the real cache path for the two ids used throughout
        // these tests.
        return FirmwareCache().pathFor(3642, 45939, version);
    }

    void run(const char *operation)
    {
        // Invoking the slot by name lets data rows choose the operation. Waiting for the
        // operations and then processing events delivers queued signals before the spies are read.
        QMetaObject::invokeMethod(controller.get(), operation);
        controller->waitForOperations();
        QCoreApplication::processEvents();
    }

    bool entered = false;
};
}

class TestFirmwareFlows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void catalogUpdateAndRestore_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<QString>("call");
        QTest::newRow("update") << QByteArray("updateFirmware") << "update";
        QTest::newRow("restore") << QByteArray("restoreFirmware") << "restore";
    }

    void catalogUpdateAndRestore()
    {
        QFETCH(QByteArray, operation);
        QFETCH(QString, call);
        K3Page page;
        QVERIFY(page.entered);
        QSignalSpy busy(page.controller.get(), &FirmwareManage::busyingChanged);
        QSignalSpy deviceBusy(page.device(), &BaseDevice::busyingChanged);
        // Index 1 selects the older entry, so the call must carry the 5.2.44 file and version.
        page.controller->set_firmwareIndex(1);
        page.run(operation);

        QCOMPARE(page.calls.size(), 1);
        const FakeDevice::Call done = page.calls.first();
        QCOMPARE(done.operation, call);
        QCOMPARE(done.path, page.cachePath("5.2.44"));
        QCOMPARE(done.version, QString("5.2.44"));
        // The device work runs off the GUI thread, while the device already reports itself busy.
        QVERIFY(!done.onGuiThread);
        QVERIFY(done.busyDuringCall);
        QCOMPARE(busyPulses(busy), (QStringList{"true", "false"}));
        // Only the last two device pulses are compared; earlier pulses do not matter as long as
        // the device ends busy and then idle.
        QCOMPARE(busyPulses(deviceBusy).mid(busyPulses(deviceBusy).size() - 2), (QStringList{"true", "false"}));
        QCOMPARE(page.store->downloadCount("K3_v5.2.44.bin"), 1);

        // The same version again comes from the cache.
        page.run(operation);
        QCOMPARE(page.calls.size(), 2);
        QCOMPARE(page.calls.last().path, page.cachePath("5.2.44"));
        QCOMPARE(page.store->downloadCount("K3_v5.2.44.bin"), 1);
    }

    void catalogFileRefused_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("message");
        // The store holds the bytes under another name, so the catalog's download name finds
        // nothing.
        QTest::newRow("download fails") << "elsewhere.bin" << kNewFirmware << "K3_v5.2.50.bin"
                                        << "The firmware download failed!";
        // The right name holds bytes whose checksum differs from the one the catalog entry was
        // built with.
        QTest::newRow("checksum differs") << "K3_v5.2.50.bin" << QByteArray("tampered") << "K3_v5.2.50.bin"
                                          << "The downloaded firmware does not match its checksum and was not used!";
        // A download name with a parent folder is refused before any download.
        QTest::newRow("name leaves the store folder")
            << "../K3_v5.2.50.bin" << kNewFirmware << "../K3_v5.2.50.bin"
            << "The firmware entry in the catalog is invalid and was refused!";
    }

    void catalogFileRefused()
    {
        QFETCH(QString, storedName);
        QFETCH(QByteArray, stored);
        QFETCH(QString, download);
        QFETCH(QString, message);
        ControllerFixture fixture;
        QJsonObject entry = CatalogFixture::entry("K3", "5.2.50", kNewFirmware);
        entry["download"] = download;
        fixture.store->setObject("index.json", CatalogFixture::document(QJsonObject{{"K3", QJsonArray{entry}}}));
        fixture.store->setObject(storedName, stored);
        fixture.settle();
        QVERIFY(fixture.enter(1));
        QSignalSpy error(fixture.controller.get(), SIGNAL(messageError(QString, int)));
        // Here the slot is called directly, and waitForOperations lets any background work finish
        // before the checks.
        fixture.controller->updateFirmware();
        fixture.controller->waitForOperations();

        QCOMPARE(fixture.calls.size(), 0);
        QCOMPARE(error.size(), 1);
        QCOMPARE(error.first().at(0).toString(), translated(message.toUtf8().constData()));
        QVERIFY(!fixture.controller->busying());
        QVERIFY(!fixture.device()->busying());
        // No refused or failed firmware is left in the cache.
        QVERIFY(!QFile::exists(FirmwareCache().pathFor(3642, 45939, "5.2.50")));
    }

    void nothingSelectedFlashesNothing()
    {
        K3Page page;
        QSignalSpy error(page.controller.get(), SIGNAL(messageError(QString, int)));
        // Index 2 is past the two entries and -1 selects none. Neither may flash, raise an error
        // or download anything beyond the index fetched at start.
        page.controller->set_firmwareIndex(2);
        page.run("updateFirmware");
        page.controller->set_firmwareIndex(-1);
        page.run("restoreFirmware");
        QCOMPARE(page.calls.size(), 0);
        QCOMPARE(error.size(), 0);
        QCOMPARE(page.store->downloads(), QStringList{"index.json"});
    }

    void openLocalFirmware_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        // The version is the first run of at least two dot-separated numbers in the file name. A
        // name without one leaves the previous version in place.
        QTest::newRow("catalog style name") << "K3_v5.2.44.bin" << "5.2.44";
        QTest::newRow("two fields") << "build-10.3-beta.bin" << "10.3";
        QTest::newRow("first match wins") << "K3_v5.2.44_from_6.0.1.bin" << "5.2.44";
        QTest::newRow("no dotted number") << "firmware.bin" << "kept";
        QTest::newRow("single number") << "K3_v5.bin" << "kept";
    }

    void openLocalFirmware()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        K3Page page;
        page.controller->set_localFirmwareVersion("kept");
        const QString folder = page.folder() + "/downloads";
        // The fake dialog answers with the queued path, which stands for the user's choice.
        page.dialogs->answers << folder + "/" + fileName;
        page.controller->openLocalFirmware();

        QCOMPARE(page.dialogs->shown.size(), 1);
        const FakeFileDialogs::Shown shown = page.dialogs->shown.first();
        QVERIFY(!shown.save);
        QCOMPARE(shown.caption, translated("Quorvex firmware"));
        QCOMPARE(shown.filter, translated("Firmware Files (*.bin)"));
        // With no RecentDir stored yet, the dialog opens in the standard download folder.
        QCOMPARE(shown.folder, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QCOMPARE(page.controller->localFirmwareVersion(), version);
        QCOMPARE(page.controller->localFirmwarePath(), folder + "/" + fileName);
        QCOMPARE(page.setting("RecentDir").toString(), folder);
        // Choosing a local file does not switch the controller into local mode;
        // set_isLocalFirmware does that separately.
        QVERIFY(!page.controller->isLocalFirmware());
    }

    void localUpdate_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("flashed");
        QTest::newRow("versioned name") << "K3_v5.2.44.bin" << true;
        QTest::newRow("name without version") << "firmware.bin" << false;
    }

    void localUpdate()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, flashed);
        K3Page page;
        const QString path = page.folder() + "/" + fileName;
        page.dialogs->answers << path;
        page.controller->openLocalFirmware();
        // Local mode flashes the chosen file as it is, with the version taken from its name, and
        // nothing comes from the store.
        page.controller->set_isLocalFirmware(true);
        page.run("updateFirmware");
        QCOMPARE(page.calls.size(), flashed ? 1 : 0);
        if (flashed) {
            QCOMPARE(page.calls.first().path, path);
            QCOMPARE(page.calls.first().version, QString("5.2.44"));
        }
        QCOMPARE(page.store->downloads(), QStringList{"index.json"});
    }

    void cancelledDialogChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::newRow("local firmware") << QByteArray("openLocalFirmware");
        QTest::newRow("backup") << QByteArray("dataBackup");
        QTest::newRow("data restore") << QByteArray("dataRestore");
    }

    void cancelledDialogChangesNothing()
    {
        QFETCH(QByteArray, operation);
        K3Page page;
        page.controller->set_localFirmwareVersion("5.0.0");
        QSignalSpy busy(page.controller.get(), &FirmwareManage::busyingChanged);
        // No answer is queued, so the dialog returns no file. The operation must then stop before
        // any busy signal, device call or setting change.
        page.run(operation);
        QCOMPARE(page.dialogs->shown.size(), 1);
        QCOMPARE(page.calls.size(), 0);
        QCOMPARE(busy.size(), 0);
        QVERIFY(!page.setting("RecentDir").isValid());
        QCOMPARE(page.controller->localFirmwareVersion(), QString("5.0.0"));
        QCOMPARE(page.controller->localFirmwarePath(), QString());
    }

    void backupAndRestoreData_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("call");
        QTest::newRow("backup") << QByteArray("dataBackup") << true << "Quorvex data backup" << "backup";
        QTest::newRow("restore") << QByteArray("dataRestore") << false << "Quorvex data restore" << "restore-data";
    }

    void backupAndRestoreData()
    {
        QFETCH(QByteArray, operation);
        QFETCH(bool, save);
        QFETCH(QString, caption);
        QFETCH(QString, call);
        K3Page page;
        const QString folder = page.folder() + "/backups";
        const QString path = folder + "/pad.bkp";
        // One answer for each of the two runs below.
        page.dialogs->answers << path << path;
        QSignalSpy busy(page.controller.get(), &FirmwareManage::busyingChanged);
        page.run(operation);

        const FakeFileDialogs::Shown shown = page.dialogs->shown.first();
        // Backup asks where to save, while data restore asks which file to open.
        QCOMPARE(shown.save, save);
        QCOMPARE(shown.caption, translated(caption.toUtf8().constData()));
        QCOMPARE(shown.filter, translated("Backup Files (*.bkp)"));
        QCOMPARE(page.setting("RecentDir").toString(), folder);
        QCOMPARE(page.calls.size(), 1);
        QCOMPARE(page.calls.first().operation, call);
        QCOMPARE(page.calls.first().path, path);
        QVERIFY(!page.calls.first().onGuiThread);
        QCOMPARE(busyPulses(busy), (QStringList{"true", "false"}));

        // The next dialog starts where the last file was chosen.
        page.run(operation);
        QCOMPARE(page.dialogs->shown.last().folder, folder);
    }

    void withoutDeviceNothingHappens_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::newRow("update") << QByteArray("updateFirmware");
        QTest::newRow("restore") << QByteArray("restoreFirmware");
        QTest::newRow("backup") << QByteArray("dataBackup");
        QTest::newRow("data restore") << QByteArray("dataRestore");
    }

    void withoutDeviceNothingHappens()
    {
        QFETCH(QByteArray, operation);
        K3Page page;
        // After the device is disconnected, every operation stops before showing a dialog, even
        // though an answer is queued for one.
        page.controller->disconectCurrentDevice();
        page.dialogs->answers << page.folder() + "/x.bkp";
        QSignalSpy busy(page.controller.get(), &FirmwareManage::busyingChanged);
        page.run(operation);
        QCOMPARE(page.dialogs->shown.size(), 0);
        QCOMPARE(busy.size(), 0);
        QCOMPARE(page.calls.size(), 0);
        QCOMPARE(page.store->downloads(), QStringList{"index.json"});
    }
};

QTEST_MAIN(TestFirmwareFlows)
#include "tst_firmwareflows.moc"
