/*
 * Tests BaseDevice through PlainDevice, a subclass whose device operations are empty, so only the
 * base-class logic runs. Data-driven tests pin the version arithmetic first, then the change-only
 * setters, change-log selection by firmwareIndex, and reading firmware files. The last tests cover
 * lifetime: retire() deletes a device at once when no Activity holds it. Otherwise deletion waits
 * until the last Activity is released, whether that Activity is a copy or was moved into a pool
 * task.
 */
#include "BaseDevice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

// The smallest concrete model: the operations do nothing.
class PlainDevice : public BaseDevice
{
    Q_OBJECT
public:
    using BaseDevice::BaseDevice;
    // Every override is a no-op, so no test reaches a bus, and tryConnected always reports no
    // connection.
    bool tryConnected() override { return false; }
    void setBootMode(BaseDevice::BootMode) override {}
    void dataBackupFile(QString) override {}
    void dataRestoreFile(QString) override {}
    void updateFirmwareFile(QString, QString) override {}
    void restoreFirmwareFile(QString, QString) override {}
};

class TestBaseDevice : public QObject
{
    Q_OBJECT
private slots:
    // Versions are compared field by field as integers, so 5.10.0 is newer than 5.9.9. Only the
    // first three fields count, and a missing or non-numeric field reads as 0. An empty string
    // orders below any real version.
    void versionCompare_data()
    {
        QTest::addColumn<QString>("v1");
        QTest::addColumn<QString>("v2");
        QTest::addColumn<int>("expected");
        QTest::newRow("older minor") << "5.2.14" << "5.5.0" << -1;
        QTest::newRow("numeric not textual") << "5.10.0" << "5.9.9" << 1;
        QTest::newRow("equal") << "5.5.0" << "5.5.0" << 0;
        QTest::newRow("fourth field ignored") << "5.5.0.1" << "5.5.0" << 0;
        QTest::newRow("newer patch") << "5.5.1" << "5.5.0" << 1;
        QTest::newRow("missing patch counts as 0") << "5.5" << "5.5.0" << 0;
        QTest::newRow("missing patch older") << "5.5" << "5.5.1" << -1;
        QTest::newRow("one field") << "6" << "5.9.9" << 1;
        QTest::newRow("empty against version") << "" << "5.5.0" << -1;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("non-numeric field counts as 0") << "5.x.1" << "5.0.1" << 0;
    }
    void versionCompare()
    {
        QFETCH(QString, v1);
        QFETCH(QString, v2);
        QFETCH(int, expected);
        PlainDevice device;
        QCOMPARE(device.versionCompare(v1, v2), expected);
        // Each row is also checked with its arguments swapped, so the result must be
        // antisymmetric: 5.5.1 against 5.5.0 gives 1 one way and -1 the other, and equal rows give
        // 0 both ways.
        QCOMPARE(device.versionCompare(v2, v1), -expected);
    }

    // Compatible means the same major and minor, as with 5.4.3 and 5.4.9. A version with fewer
    // than two fields, or an empty one, is refused with a warning. The 5.13.0 / 6.3.0 row is
    // pinned as compatible, so any change to how the two fields are combined shows up here.
    void isCompatibleVersion_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("update");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("warns");
        QTest::newRow("same minor") << "5.4.3" << "5.4.9" << true << false;
        QTest::newRow("other minor") << "5.4.3" << "5.5.0" << false << false;
        QTest::newRow("one part") << "5" << "5.4.0" << false << true;
        QTest::newRow("empty current") << "" << "5.4.0" << false << true;
        QTest::newRow("empty update") << "5.4.0" << "" << false << true;
        QTest::newRow("weights collide") << "5.13.0" << "6.3.0" << true << false;
        QTest::newRow("two parts") << "5.2" << "5.2.44" << true << false;
    }
    void isCompatibleVersion()
    {
        QFETCH(QString, current);
        QFETCH(QString, update);
        QFETCH(bool, expected);
        QFETCH(bool, warns);
        PlainDevice device;
        // Only rows that are expected to log get their warning suppressed.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, "BaseDevice::isCompatibleVersion Error");
        QCOMPARE(device.isCompatibleVersion(current, update), expected);
    }

    // Only major and minor are compared, so the patch is ignored and a missing field counts as 0.
    // This makes "5" equal to "5.0.3" and "" lower than "0.1".
    void compareMajorMinor_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("newer minor") << "5.6.1" << "5.5.9" << 1;
        QTest::newRow("patch ignored") << "5.5.0" << "5.5.7" << 0;
        QTest::newRow("older major") << "4.9.0" << "5.0.0" << -1;
        QTest::newRow("short a") << "5" << "5.0.3" << 0;
        QTest::newRow("empty a") << "" << "0.1" << -1;
    }
    void compareMajorMinor()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(BaseDevice::compareMajorMinor(a, b), expected);
    }

    // The spy is attached after the constructor has returned and still expects true then false, so
    // the busy pulse is delivered later. QTRY_COMPARE spins the event loop until both signals have
    // arrived. The defaults are no firmware selected (-1), vid 0 and no firmware information.
    void constructionPulsesBusyOnce()
    {
        PlainDevice device;
        QSignalSpy busy(&device, &BaseDevice::busyingChanged);
        QTRY_COMPARE(busy.count(), 2);
        QCOMPARE(busy.at(0).at(0).toBool(), true);
        QCOMPARE(busy.at(1).at(0).toBool(), false);
        QVERIFY(!device.busying());
        QCOMPARE(device.firmwareIndex(), -1);
        QCOMPARE(device.vid(), 0.0);
        QVERIFY(!device.firmwareInformation().isValid());
    }

    // Each set_ returns whether the value changed and emits its signal only then. Progress starts
    // at 0.0, so setting 0.0 is no change, and the repeated 0.5 and 5.5.0 emit nothing, which
    // leaves one signal each.
    void settersNotifyOnlyOnChange()
    {
        PlainDevice device;
        QSignalSpy progress(&device, &BaseDevice::progressChanged);
        QSignalSpy version(&device, &BaseDevice::versionChanged);
        QVERIFY(!device.set_progress(0.0));
        QVERIFY(device.set_progress(0.5));
        QVERIFY(!device.set_progress(0.5));
        QVERIFY(device.set_version("5.5.0"));
        QVERIFY(!device.set_version("5.5.0"));
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toDouble(), 0.5);
        QCOMPARE(version.count(), 1);
        QCOMPARE(version.at(0).at(0).toString(), QString("5.5.0"));
    }

    // An index within the array turns that entry's info into the current change log, with ';'
    // becoming a newline and empty parts kept. With two entries, 2 and 7 leave the old text alone,
    // while a negative index clears it.
    void firmwareIndexSelectsChangeLog_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << 0 << "fix a;fix b";
        QTest::newRow("empty parts kept") << 1 << "one;;three";
        QTest::newRow("at the end: unchanged") << 2 << "before";
        QTest::newRow("past the end: unchanged") << 7 << "before";
        QTest::newRow("negative: emptied") << -2 << "";
    }
    void firmwareIndexSelectsChangeLog()
    {
        QFETCH(int, index);
        QFETCH(QString, expected);
        PlainDevice device;
        device.set_firmwareInformation(QJsonArray{QJsonObject{{"info", "fix a;fix b"}},
                                                  QJsonObject{{"info", "one;;three"}}});
        device.set_currentfirmwareInfo("before");
        // setProperty returns false for an unknown property, so this also checks that
        // firmwareIndex is writable through the property system.
        QVERIFY(device.setProperty("firmwareIndex", index));
        // Rows are written with ';' for readability; converting here gives the exact text the
        // device should hold.
        expected.replace(';', '\n');
        QCOMPARE(device.currentfirmwareInfo(), expected);
    }

    void firmwareDataOfMissingFileIsEmpty()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("none.bin");
        PlainDevice device;
        // A missing file gives an empty array plus a warning naming the path. The second half
        // checks that bytes, including NUL and 0xff, come back unchanged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("getFirmwareData is Empty!.*none\\.bin"));
        QVERIFY(device.getFirmwareData(missing).isEmpty());

        QFile file(dir.filePath("fw.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\x01\xff", 3));
        file.close();
        QCOMPARE(device.getFirmwareData(file.fileName()), QByteArray("\x00\x01\xff", 3));
    }

    // QPointer becomes null when the object is deleted, so a null right after retire() proves the
    // deletion was immediate, not deferred.
    void retireWithoutActivityDeletesAtOnce()
    {
        QPointer<PlainDevice> device = new PlainDevice;
        device->retire();
        QVERIFY(device.isNull());
    }

    // The semaphores fix the order. The task signals that it has started while owning an Activity,
    // then the main thread retires the device, then the task uses it and releases. While an
    // Activity lives, retire only marks the device, and any new Activity on a retired device is
    // invalid. Deletion follows the release, so QTRY waits for it.
    void retiredDeviceOutlivesItsTask()
    {
        QPointer<PlainDevice> device = new PlainDevice;
        QSemaphore started;
        QSemaphore proceed;
        QSemaphore finished;
        BaseDevice::Activity activity(device.data());
        QVERIFY(activity.isValid());
        QThreadPool::globalInstance()->start([activity = std::move(activity), &started, &proceed, &finished]() mutable {
            started.release();
            proceed.acquire();
            // Still a live object while the task runs, although its owner let it go.
            activity.device()->set_progress(0.25);
            activity.release();
            finished.release();
        });
        started.acquire();
        device->retire();
        QVERIFY(!device.isNull());
        QVERIFY(device->isRetired());
        QVERIFY(!BaseDevice::Activity(device.data()).isValid());

        proceed.release();
        finished.acquire();
        QTRY_VERIFY(device.isNull());
    }

    // Copying an Activity adds to the count, giving 2. After retire, dropping the first one and
    // flushing deferred deletes must leave the device alive; only dropping the second lets it go.
    void copiedActivitiesEachCount()
    {
        QPointer<PlainDevice> device = new PlainDevice;
        auto first = std::make_unique<BaseDevice::Activity>(device.data());
        auto second = std::make_unique<BaseDevice::Activity>(*first);
        QCOMPARE(device->activityCount(), 2);
        device->retire();
        first.reset();
        // Runs any pending deleteLater now, so a device scheduled for deletion when the first
        // Activity ended would already be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!device.isNull());
        second.reset();
        QTRY_VERIFY(device.isNull());
    }
};

QTEST_MAIN(TestBaseDevice)
#include "tst_basedevice.moc"
