#pragma once

#include "BaseDevice.h"
#include "LogCapture.h"
#include "M5TestFile.h"
#include "UpdateFaults.h"

#include <QFile>
#include <QtTest>

// The checks shared by the tests of the adapter models that update through the flash bootloader
// core (M5, T8). Each takes a FlashAdapterRig; the ones that read a table row name its columns.
// A failed check ends the helper, so the caller stops on QTest::currentTestFailed().
class UpdateChecks
{
public:
    static constexpr quint32 ReadCommand = 0x56;

    // Reads length bytes at address, expecting `expected`, in `reports` read commands, with one
    // progress step a report, the last at 1, and progress back to 0 afterwards.
    template <class Rig>
    static void readsInPieces(Rig &rig, quint32 address, int length, const QByteArray &expected, int reports)
    {
        QVERIFY(rig.connect());
        QByteArray bytes(length, '\0');
        QVERIFY(rig.device->readFlash(address, length, bytes.data()));
        QCOMPARE(bytes, expected);
        QCOMPARE(rig.commands(ReadCommand), reports);
        const QList<double> progress = rig.progressValues();
        QCOMPARE(progress.size(), reports + 1);
        QCOMPARE(progress.at(reports - 1), 1.0);
        QCOMPARE(progress.last(), 0.0);
        QCOMPARE(rig.device->progress(), 0.0);
    }

    // Updates from the file at path and checks it ended well: no error, "Update OK!" once, the
    // new version read back from the adapter, busy raised and dropped once, progress through 1
    // and back to 0, and the flash exactly `expectedFlash`. `recordWhileWriting` gets the
    // information block as it stood when the first piece was written.
    template <class Rig>
    static void updates(Rig &rig, const QString &path, const QString &version, const QByteArray &expectedFlash,
                        QByteArray *recordWhileWriting)
    {
        recordWhileWriting->clear();
        const QMetaObject::Connection watch = QObject::connect(
            rig.device, &BaseDevice::progressChanged, rig.device,
            [&rig, recordWhileWriting](double) {
                if (recordWhileWriting->isEmpty())
                    *recordWhileWriting = rig.adapter->flash(Rig::Bootloader::InfoAddress, 256);
            },
            Qt::DirectConnection);
        // The version argument is not used: the new version is read back from the adapter.
        rig.device->updateFirmwareFile(path, "9.9.9");
        QObject::disconnect(watch);

        QCOMPARE(rig.errorTexts(), QStringList());
        QCOMPARE(rig.messageTexts(), Rig::tr(QStringList{"Update OK!"}));
        QCOMPARE(rig.device->version(), version);
        QCOMPARE(rig.busyValues(), (QList<bool>{true, false}));
        QCOMPARE(rig.device->progress(), 0.0);
        QCOMPARE(rig.progressValues().last(), 0.0);
        QVERIFY(rig.progressValues().contains(1.0));
        const QByteArray after = rig.adapter->dump();
        QCOMPARE(after.size(), expectedFlash.size());
        QVERIFY2(after == expectedFlash, "the flash differs from the expected image");
    }

    // The columns of a table of bad firmware files.
    static void badFileColumns()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<QString>("warning");
    }

    // The rows of bad files that do not depend on the model's rules, with the model's error and
    // warning texts: no file, an empty file, a good file cut short, a good plain text encrypted
    // with another key, and a file far larger than any firmware (`tooLarge`, no warning).
    static void unreadableFileRows(const QByteArray &goodFile, const QByteArray &plain, const QString &error,
                                   const QString &warning, const QString &tooLarge)
    {
        const QByteArray cipher = QByteArray::fromBase64(goodFile);
        QTest::newRow("missing file") << QByteArray() << false << error << warning;
        QTest::newRow("empty file") << QByteArray() << true << error << warning;
        QTest::newRow("wrong size") << cipher.left(cipher.size() - 5).toBase64() << true << error << warning;
        QTest::newRow("wrong key") << M5TestFile::encrypt(plain, "0123456789abcdef") << true << error << warning;
        QTest::newRow("file far too large") << QByteArray(5 * 1024 * 1024, 'A') << true << tooLarge << QString();
    }

    // The row's bad file is refused before anything is sent: its error shown, its warning (if
    // any) logged once, no command sent, the flash and version as they were, busy raised and
    // dropped, progress at 0.
    template <class Rig>
    static void refusesBadFile(Rig &rig)
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(QString, expectedError);
        QFETCH(QString, warning);

        QVERIFY(rig.connect());
        const QByteArray before = rig.adapter->dump();
        const QString path = exists ? rig.writeFile("bad.bin", content) : rig.workDir.filePath("absent.bin");
        LogCapture log;
        rig.device->updateFirmwareFile(path, "3.0.1");

        QCOMPARE(rig.errorTexts(), Rig::tr(QStringList{expectedError}));
        QVERIFY(rig.messageTexts().isEmpty());
        if (!warning.isEmpty())
            QCOMPARE(log.count(QtWarningMsg, "^" + warning + "$"), 1);
        QVERIFY(rig.adapter->eraseHistory().isEmpty());
        QCOMPARE(rig.adapter->commandCount(), 0);
        QVERIFY(rig.adapter->dump() == before);
        QCOMPARE(rig.device->version(), rig.profile.version);
        QCOMPARE(rig.busyValues(), (QList<bool>{true, false}));
        QCOMPARE(rig.device->progress(), 0.0);
    }

    // The columns of a table of faults during an update (see UpdateFaults).
    static void faultColumns()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("expectedErrors");
        QTest::addColumn<QString>("versionAfter");
    }

    // Arms the row's fault and updates from the file of `version` at path: the row's errors
    // shown and nothing else, `erases` erase commands done, the row's version published after,
    // busy raised and dropped, progress at 0.
    template <class Rig>
    static void failsUpdate(Rig &rig, const QString &path, const QString &version, int erases)
    {
        QFETCH(QString, fault);
        QFETCH(int, after);
        QFETCH(QStringList, expectedErrors);
        QFETCH(QString, versionAfter);

        UpdateFaults::arm(fault, after, *rig.adapter, *rig.transport, rig.device);
        rig.device->updateFirmwareFile(path, version);

        QCOMPARE(rig.errorTexts(), Rig::tr(expectedErrors));
        QVERIFY(rig.messageTexts().isEmpty());
        QCOMPARE(rig.adapter->eraseHistory().size(), erases);
        QCOMPARE(rig.device->version(), versionAfter);
        QCOMPARE(rig.busyValues(), (QList<bool>{true, false}));
        QCOMPARE(rig.device->progress(), 0.0);
    }

    // An update to `version` of `app` from the file at path that loses the adapter after 30
    // reports: the first `written` bytes of the application are in flash and the record's area
    // is erased; plugged in again, it connects with its serial number but no version, the lost
    // firmware logged once.
    template <class Rig>
    static void interruptedUpdateLeavesNoRecord(Rig &rig, const QString &path, const QString &version,
                                                const QByteArray &app, int written)
    {
        QVERIFY(rig.connect());
        rig.transport->setVanishAfter(30);
        rig.device->updateFirmwareFile(path, version);
        QCOMPARE(rig.errorTexts(), Rig::tr(QStringList{"Update error!"}));
        QCOMPARE(rig.adapter->flash(Rig::Bootloader::ApplicationAddress, written), app.left(written));
        QCOMPARE(rig.adapter->flash(Rig::Bootloader::InfoAddress, 256), QByteArray(256, '\xFF'));

        rig.bus.plug(rig.adapter);
        rig.newDevice();
        LogCapture log;
        QVERIFY(rig.device->tryConnected());
        QCOMPARE(rig.device->version(), QString());
        QVERIFY(!rig.device->serialNumber().isEmpty());
        QCOMPARE(log.count(QtWarningMsg, "^DeviceError_FirmwareLost$"), 1);
    }

    // Asks for a boot mode, a data backup, a data restore and a factory restore to `version` from
    // the file at path (none of which the model has), then for whatever `more` asks; checks no
    // command was sent, the flash, boot mode and version are as they were, no backup was
    // written and no text shown.
    template <class Rig, class More>
    static void unsupportedOperationsTouchNothing(Rig &rig, const QString &path, const QString &version, More more)
    {
        QVERIFY(rig.connect());
        const QByteArray before = rig.adapter->dump();
        const QString backup = rig.workDir.filePath("backup.bkp");

        rig.device->setBootMode(BaseDevice::SWITCH);
        rig.device->dataBackupFile(backup);
        rig.device->dataRestoreFile(path);
        rig.device->restoreFirmwareFile(path, version);
        more();

        QCOMPARE(rig.adapter->commandCount(), 0);
        QVERIFY(rig.adapter->dump() == before);
        QVERIFY(!QFile::exists(backup));
        QCOMPARE(rig.device->bootMode(), 0);
        QCOMPARE(rig.device->version(), rig.profile.version);
        QVERIFY(rig.errors->isEmpty());
        QVERIFY(rig.messages->isEmpty());
    }
};
