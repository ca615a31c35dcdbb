/*
 * Runs the controller end to end against EndToEndRig, which combines a local test server seeded
 * with generated sample firmware, a simulated USB bus with an adapter, and scripted file dialogs.
 * Samples are generated once in initTestCase, and each test builds its own rig from them. Tests
 * follow the real flow: wait for the first catalog sync and pick page 1 with
 * tryCurrentDeviceIndex. They then update, back up, restore or lose the server, checking flash
 * contents, cache files, server request counts and messages. rig.settle() waits out asynchronous
 * work between steps.
 */
#include "EndToEndRig.h"
#include "SignalLog.h"

#include "FirmwareCache.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
QString translated(const char *context, const char *source)
{
    return QCoreApplication::translate(context, source);
}

QStringList versions(const QVariant &list)
{
    QStringList result;
    for (const QJsonValue &entry : list.toJsonArray())
        result << entry.toObject().value("version").toString();
    return result;
}

int count(const QList<QList<QVariant>> &spy, const QString &text)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toString() == text;
    return n;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Addresses where tests expect an image to land: 5.6.1 is found at kNewLayoutFirmware and the
// local 5.4.9 at kOldLayoutFirmware.
constexpr quint32 kNewLayoutFirmware = 0x08040000;
constexpr quint32 kOldLayoutFirmware = 0x08020000;
}

class TestControllerEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_samples.isValid());
        m_seed = EndToEndRig::generateSamples(m_samples.path());
        QVERIFY2(!m_seed.isEmpty(), "the sample catalog generator failed");
    }

    // The controller is busy from construction until the first sync ends, so the test waits for a
    // final false busy signal. Reconnecting to page 1 afterwards still leaves one index.json
    // request.
    void enterFillsVersionList()
    {
        EndToEndRig rig(m_seed);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        SignalLog busy(rig.controller.get(), &FirmwareManage::busyingChanged);
        QVERIFY(rig.controller->busying());
        QTRY_VERIFY_WITH_TIMEOUT(!busy.isEmpty() && !busy.last().at(0).toBool(), 30000);
        QCOMPARE(rig.gets("index.json"), 1);

        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
        QCOMPARE(rig.controller->currentDevice()->version(), QString("5.6.0"));
        QCOMPARE(versions(rig.controller->firmwareInformation()), (QStringList{"5.6.1", "5.5.2", "5.4.9"}));
        QCOMPARE(rig.controller->firmwareIndex(), 0);
        rig.controller->set_firmwareIndex(1);
        rig.settle();
        QCOMPARE(rig.controller->currentfirmwareInfo(), QString("New flash layout\n\nMacro slots kept across updates"));

        rig.controller->disconectCurrentDevice();
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
        QCOMPARE(rig.gets("index.json"), 1);
    }

    // The adapter is plugged in while Enter waits to retry opening it, and its arrival is
    // delivered inside that wait: exactly one device object stays, the one the page shows.
    void adapterArrivingWhileEnterWaitsLeavesOneDevice()
    {
        // setRetryDelay(200) lengthens Enter's wait so that the zero-delay timer, which plugs the
        // adapter and announces it, fires inside that wait. Setting 10 afterwards keeps later
        // steps quick, since BridgeUSB::instance() is shared.
        EndToEndRig rig(m_seed);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        SignalLog busy(rig.controller.get(), &FirmwareManage::busyingChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!busy.isEmpty() && !busy.last().at(0).toBool(), 30000);
        QVERIFY(rig.bus.unplug(rig.adapterId));
        BridgeUSB::instance()->setRetryDelay(200);
        QTimer::singleShot(0, rig.controller.get(), [&rig] {
            rig.adapterId = rig.bus.plug(rig.adapter);
            emit BridgeUSB::instance()->connectedChanged(true, BaseDevice::Quorvex_VID, BaseDevice::Quorvex_PID_K3);
        });

        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        BridgeUSB::instance()->setRetryDelay(10);
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
        // Device objects are counted among the controller's children; a second object created by
        // the arrival would make this two.
        const QList<BaseDevice *> devices = rig.controller->findChildren<BaseDevice *>();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first(), rig.controller->currentDevice());
        QVERIFY(devices.first()->connected());
        QCOMPARE(devices.first()->version(), QString("5.6.0"));
    }

    // A catalog update writes the image at the new-layout address followed by two more bytes,
    // raises the device version to 5.6.1, downloads the image once and stores a copy in
    // FirmwareCache's path for that version.
    void updateFromCatalog()
    {
        EndToEndRig rig(m_seed);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        rig.settle();
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
        BaseDevice *device = rig.controller->currentDevice();
        QSignalSpy errors(device, &BaseDevice::error);

        const QByteArray image = readAll(m_seed + "/firmware/K3_v5.6.1.bin");
        rig.controller->updateFirmware();
        rig.settle();
        QCOMPARE(errors.count(), 0);
        QCOMPARE(rig.adapter->flash(kNewLayoutFirmware, image.size()), image);
        QCOMPARE(rig.adapter->flash(kNewLayoutFirmware + image.size(), 2), QByteArray("\x55\xAA", 2));
        QCOMPARE(device->version(), QString("5.6.1"));
        QCOMPARE(rig.gets("K3_v5.6.1.bin"), 1);
        const QString cached = FirmwareCache().pathFor(3642, 45939, "5.6.1");
        QVERIFY(cached.endsWith("/3642/45939/5.6.1.rfw"));
        QCOMPARE(readAll(cached), image);

        // Again: the cached copy is used, nothing is downloaded.
        rig.adapter->eraseAll();
        rig.controller->updateFirmware();
        rig.settle();
        QCOMPARE(rig.gets("K3_v5.6.1.bin"), 1);
        QCOMPARE(rig.adapter->flash(kNewLayoutFirmware, image.size()), image);

        // A cached copy edited by hand is fetched again and replaced.
        QByteArray damaged = image;
        // Flipping the byte at offset 100 makes the cached copy differ from the catalog image. The
        // next update downloads again (count 2), rewrites the cache with the good image and
        // flashes that.
        damaged[100] = char(damaged[100] ^ 0xFF);
        QVERIFY(writeAll(cached, damaged));
        rig.controller->updateFirmware();
        rig.settle();
        QCOMPARE(rig.gets("K3_v5.6.1.bin"), 2);
        QCOMPARE(readAll(cached), image);
        QCOMPARE(rig.adapter->flash(kNewLayoutFirmware, image.size()), image);
        QCOMPARE(errors.count(), 0);
        QVERIFY(!rig.controller->busying());
        QVERIFY(!device->busying());
    }

    void catalogChecksumMismatchFlashesNothing()
    {
        QTemporaryDir tampered;
        QVERIFY(QDir().mkpath(tampered.filePath("firmware")));
        for (const QString &name : QDir(m_seed + "/firmware").entryList(QDir::Files))
            QVERIFY(QFile::copy(m_seed + "/firmware/" + name, tampered.filePath("firmware/" + name)));
        // Only the served K3_v5.6.1.bin is replaced, so its content no longer matches the catalog
        // checksum the update checks against.
        QVERIFY(writeAll(tampered.filePath("firmware/K3_v5.6.1.bin"), QByteArray(61440, '\x5A')));

        EndToEndRig rig(tampered.path());
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        rig.settle();
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
        const QByteArray before = rig.adapter->dump();
        rig.adapter->clearHistory();
        SignalLog error(rig.controller.get(), &FirmwareManage::messageError);

        rig.controller->updateFirmware();
        rig.settle();
        QCOMPARE(rig.gets("K3_v5.6.1.bin"), 1);
        // No erase was issued and the dump is unchanged, so the mismatch is caught before the
        // flash is touched. Exactly one error is shown, nothing is cached, and the version stays
        // 5.6.0.
        QVERIFY(rig.adapter->eraseHistory().isEmpty());
        QVERIFY(rig.adapter->dump() == before);
        QCOMPARE(count(error.entries(), translated("FirmwareManage",
                                         "The downloaded firmware does not match its checksum and was not used!")),
                 1);
        QVERIFY(!QFile::exists(FirmwareCache().pathFor(3642, 45939, "5.6.1")));
        QCOMPARE(rig.controller->currentDevice()->version(), QString("5.6.0"));
    }

    // A versioned file name is flashed at the old-layout address and sets version 5.4.9. A name
    // with no version leaves the flash unerased and the version at 5.6.0. Neither row requests the
    // image from the server.
    void updateFromLocalFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("flashed");
        QTest::newRow("versioned name") << "K3_v5.4.9.bin" << true;
        QTest::newRow("name without version") << "K3_latest.bin" << false;
    }

    void updateFromLocalFile()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, flashed);
        EndToEndRig rig(m_seed);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        rig.settle();
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        const QByteArray image = readAll(m_seed + "/firmware/K3_v5.4.9.bin");
        const QString local = rig.path(fileName);
        QVERIFY(writeAll(local, image));
        // The scripted dialog answers the next file request with this path.
        // set_isLocalFirmware(true) makes updateFirmware use the chosen file instead of the
        // catalog.
        rig.dialogs->answers << local;
        rig.controller->openLocalFirmware();
        rig.controller->set_isLocalFirmware(true);
        rig.adapter->clearHistory();

        rig.controller->updateFirmware();
        rig.settle();
        QCOMPARE(rig.gets("K3_v5.4.9.bin"), 0);
        if (flashed) {
            QCOMPARE(rig.adapter->flash(kOldLayoutFirmware, image.size()), image);
            QCOMPARE(rig.controller->currentDevice()->version(), QString("5.4.9"));
        } else {
            QVERIFY(rig.adapter->eraseHistory().isEmpty());
            QCOMPARE(rig.controller->currentDevice()->version(), QString("5.6.0"));
        }
    }

    void backupAndRestoreThroughDialogs()
    {
        EndToEndRig rig(m_seed);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        rig.settle();
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        BaseDevice *device = rig.controller->currentDevice();
        QSignalSpy errors(device, &BaseDevice::error);
        QSignalSpy messages(device, &BaseDevice::message);
        const QString backup = rig.path("saved/pad.bkp");
        QVERIFY(QDir().mkpath(rig.path("saved")));

        // Cancelled: no worker, no file, RecentDir untouched.
        rig.controller->dataBackup();
        rig.settle();
        QVERIFY(!QFile::exists(backup));
        QVERIFY(!QFile::exists(rig.path("configs.ini")) || !readAll(rig.path("configs.ini")).contains("RecentDir"));

        // A chosen path writes the backup and records RecentDir in configs.ini. The restore dialog
        // then opens in that folder and the device sends two messages. The flash ends as it was,
        // because the backup was taken from the same contents.
        rig.dialogs->answers << backup;
        rig.controller->dataBackup();
        rig.settle();
        QCOMPARE(errors.count(), 0);
        QVERIFY(QFile::exists(backup));
        QVERIFY(readAll(rig.path("configs.ini")).contains("RecentDir"));

        const QByteArray before = rig.adapter->dump();
        rig.dialogs->answers << backup;
        rig.controller->dataRestore();
        rig.settle();
        QCOMPARE(errors.count(), 0);
        QCOMPARE(messages.count(), 2);
        QCOMPARE(rig.dialogs->shown.last().folder, rig.path("saved"));
        QVERIFY(rig.adapter->dump() == before);
    }

    void unreachableStoreThenBack()
    {
        S3TestServer::Options options;
        // Every download makes up to four requests; the first syncs fail, later ones succeed.
        options.failFirst = 12;
        EndToEndRig rig(m_seed, K3Bootloader::Profile(), options);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        SignalLog error(rig.controller.get(), &FirmwareManage::messageError);
        rig.settle();
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
        const QString networkError = translated("FirmwareManage", "The network error!");
        QVERIFY(count(error.entries(), networkError) >= 1);
        QVERIFY(rig.controller->firmwareInformation().toJsonArray().isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(versions(rig.controller->firmwareInformation()),
                                  (QStringList{"5.6.1", "5.5.2", "5.4.9"}), 60000);
        QVERIFY(rig.controller->synced());
    }

    void storeDownAltogether()
    {
        EndToEndRig rig(m_seed);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        // With the server stopped, retries keep failing: at least three network errors arrive, the
        // list stays empty, and the page stays on device 1.
        rig.server->stop();
        SignalLog error(rig.controller.get(), &FirmwareManage::messageError);
        rig.settle();
        rig.controller->tryCurrentDeviceIndex(1);
        rig.settle();
        const QString networkError = translated("FirmwareManage", "The network error!");
        QTRY_VERIFY_WITH_TIMEOUT(count(error.entries(), networkError) >= 3, 60000);
        QVERIFY(rig.controller->firmwareInformation().toJsonArray().isEmpty());
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
    }

    void pluggedK3OpensItsPage()
    {
        EndToEndRig rig(m_seed);
        QVERIFY2(rig.serverStarted, qPrintable(rig.server->errorString()));
        rig.settle();
        // An arrival signal with these numbers opens page 1 with its three versions. Unplugging
        // and the matching removal signal return to page 0 with no current device.
        emit BridgeUSB::instance()->connectedChanged(true, 3642, 45939);
        rig.settle();
        QCOMPARE(rig.controller->currentDeviceIndex(), 1);
        QCOMPARE(versions(rig.controller->firmwareInformation()).size(), 3);

        rig.bus.unplug(rig.adapterId);
        emit BridgeUSB::instance()->connectedChanged(false, 3642, 45939);
        rig.settle();
        QCOMPARE(rig.controller->currentDeviceIndex(), 0);
        QVERIFY(!rig.controller->currentDevice());
    }

private:
    // The samples folder lives for the whole run; m_seed holds the folder generateSamples returns,
    // and initTestCase fails if it is empty.
    QTemporaryDir m_samples;
    QString m_seed;
};

QTEST_MAIN(TestControllerEndToEnd)
#include "tst_controllerendtoend.moc"
