/*
 * Exercises the FirmwareManage controller on a ControllerFixture that supplies a config file, an
 * in-memory catalog store and fake devices, and checks what the controller exposes through its
 * accessors and signals. The cases cover the meta-object interface, start values, configs.ini
 * validation, language saving, device entry and replacement through Enter and USB plug events,
 * requests delivered during a nested connection wait, teardown while a held operation runs, and
 * shutdown. Messages are compared as "text@timeout" strings built by shown and messageTexts, and
 * Recorder captures notify signals in order. The slots run in declaration order, so
 * closeQuitsEventLoop has to stay last.
 */
#include "ControllerFixture.h"

#include "BridgeUSB.h"
#include "SignalLog.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {
// Texts as the user sees them: translated in the controller's context.
QString shown(const char *source, int timeout = 3000)
{
    // Builds the same "text@timeout" form that messageTexts produces, so an untranslated "x" with
    // the default timeout compares as "x@3000".
    return QCoreApplication::translate("FirmwareManage", source) + QLatin1Char('@') + QString::number(timeout);
}
// Error text that the Enter cases expect when a device object cannot be opened.
const char *const kNotConnected = "The device is not connected or has not entered upgrade mode as instructed";

// Reads arguments 0 and 1 of each emission, so it is only meant for spies on the two-argument
// (QString,int) message signals; an emission ("i", 3000) becomes "i@3000".
QStringList messageTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts << args.at(0).toString() + QLatin1Char('@') + args.at(1).toString();
    return texts;
}
}

// Records notify signals in arrival order with the thread they arrived on.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Entries in arrival order, each as "name=value", e.g. "busying=true".
    QStringList events;
    // Starts true and turns false for good once any recorded signal is handled on a thread other
    // than the recorder's own.
    bool allOnGuiThread = true;

    // Connects five notify signals with the recorder as context object, so each handler runs in
    // the recorder's thread.
    void listen(FirmwareManage *controller)
    {
        connect(controller, &FirmwareManage::syncedChanged, this, [this](bool v) { add("synced", v); });
        connect(controller, &FirmwareManage::busyingChanged, this, [this](bool v) { add("busying", v); });
        connect(controller, &FirmwareManage::firmwareInformationChanged, this,
                [this](const QVariant &v) { add("list", v.toJsonArray().size()); });
        connect(controller, &FirmwareManage::firmwareIndexChanged, this, [this](int v) { add("index", v); });
        connect(controller, &FirmwareManage::currentfirmwareInfoChanged, this,
                [this](const QString &v) { add("info", v); });
    }

private:
    void add(const char *name, const QVariant &value)
    {
        // The QVariant converts to its string form, so add("index", 0) gives "index=0" and a bool
        // gives "true" or "false".
        events << QStringLiteral("%1=%2").arg(QLatin1String(name), value.toString());
        // thread() is the thread the recorder belongs to, which in the test slots is the thread
        // that created it.
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == thread();
    }
};

class TestFirmwareManage : public QObject
{
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, so settings written by the controllers
    // stay out of the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Pins the QML-facing interface: property names and order, which properties are writable,
    // notify signals, message signal overloads, operation order and Device enum values.
    void metaInterface()
    {
        const QMetaObject &meta = FirmwareManage::staticMetaObject;
        const QStringList expected{"currentDevice", "currentLanguage", "currentDeviceIndex", "synced", "busying",
                                   "isLocalFirmware", "localFirmwareVersion", "localFirmwarePath", "firmwareIndex",
                                   "currentfirmwareInfo", "firmwareInformation", "allFirmwareInformation"};
        const QStringList writable{"isLocalFirmware", "localFirmwareVersion", "firmwareIndex"};
        QStringList names;
        // propertyOffset skips inherited QObject properties such as objectName, so only
        // FirmwareManage's own properties are checked.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            names << property.name();
            // Exactly the three properties in writable may have a setter; any other writable
            // property fails here.
            QCOMPARE(property.isWritable(), writable.contains(property.name()));
            // Each property needs a notify signal named "<property>Changed" that carries one
            // argument.
            QCOMPARE(QString(property.notifySignal().name()), QString(property.name()) + "Changed");
            QCOMPARE(property.notifySignal().parameterCount(), 1);
        }
        QCOMPARE(names, expected);

        QStringList signalNames;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                signalNames << meta.method(i).methodSignature();
        }
        // Skips the first twelve declared signals, the same count as the twelve properties, and
        // requires that exactly these four message signatures follow, each two-argument form
        // followed by its one-argument form.
        QCOMPARE(signalNames.mid(12), (QStringList{"messageInfo(QString,int)", "messageInfo(QString)",
                                                   "messageError(QString,int)", "messageError(QString)"}));

        // The operations the pages call, in their declared order.
        const QStringList operations{"setCurrentLanguage(int)", "syncFirmwareInformation()",
                                     "disconectCurrentDevice()", "tryCurrentDeviceIndex(int)",
                                     "removeFirmware(int,QString)", "editFirmware(int,QString,QString)",
                                     "uploadFirmware(int,QString)", "updateFirmware()", "restoreFirmware()",
                                     "dataBackup()", "dataRestore()", "openLocalFirmware()",
                                     "sortFirmwareInformation(QStringList)", "close()"};
        QStringList declared;
        // Collects the listed operations in metaobject order, so the comparison fails if one is
        // missing or declared in a different order.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (operations.contains(meta.method(i).methodSignature()))
                declared << meta.method(i).methodSignature();
        }
        QCOMPARE(declared, operations);

        // Enum values 1 to 3 match the indexes the Enter cases pass to tryCurrentDeviceIndex; 0 is
        // the guide page, and 4 is already past the table.
        const QMetaEnum device = QMetaEnum::fromType<FirmwareManage::Device>();
        QCOMPARE(device.keyToValue("Device_Unknow"), 0);
        QCOMPARE(device.keyToValue("Device_K3"), 1);
        QCOMPARE(device.keyToValue("Device_M5"), 2);
        QCOMPARE(device.keyToValue("Device_T8"), 3);
    }

    void oneArgumentMessagesCarryDefaultTimeout()
    {
        ControllerFixture fixture;
        QSignalSpy info(fixture.controller.get(), SIGNAL(messageInfo(QString, int)));
        QSignalSpy error(fixture.controller.get(), SIGNAL(messageError(QString, int)));
        // Invoking by name with one argument selects the one-argument signature, yet the spies on
        // the two-argument form still record the emission with 3000 as the timeout.
        QMetaObject::invokeMethod(fixture.controller.get(), "messageInfo", Q_ARG(QString, "i"));
        QMetaObject::invokeMethod(fixture.controller.get(), "messageError", Q_ARG(QString, "e"));
        QCOMPARE(messageTexts(info), QStringList{"i@3000"});
        QCOMPARE(messageTexts(error), QStringList{"e@3000"});
    }

    // Each row writes a saved Language code to configs.ini and expects a position in the
    // controller's language table; a code missing from the table shows position 0.
    void startValues_data()
    {
        QTest::addColumn<QString>("configs");
        QTest::addColumn<int>("language");
        QTest::newRow("russian saved") << "Language=96\n" << 3;
        QTest::newRow("french saved") << "Language=37\n" << 4;
        QTest::newRow("german saved shows english") << "Language=42\n" << 0;
    }

    // Right after construction the first catalog sync has not finished, so the controller is busy,
    // not synced, on the guide page, and has no device or lists.
    void startValues()
    {
        QFETCH(QString, configs);
        QFETCH(int, language);
        ControllerFixture::Options options;
        options.configs = configs;
        ControllerFixture fixture(options);
        FirmwareManage &c = *fixture.controller;
        QCOMPARE(c.currentLanguage(), language);
        QCOMPARE(c.busying(), true);
        QCOMPARE(c.synced(), false);
        QCOMPARE(c.currentDeviceIndex(), 0);
        QVERIFY(!c.currentDevice());
        QCOMPARE(c.isLocalFirmware(), false);
        QCOMPARE(c.firmwareIndex(), 0);
        QVERIFY(!c.firmwareInformation().isValid());
        QVERIFY(!c.allFirmwareInformation().isValid());
    }

    void busyUntilFirstSyncEnds()
    {
        ControllerFixture fixture;
        // The catalog document is an empty object: the sync finishes and busying drops to false,
        // but synced stays false.
        fixture.store->setObject("index.json", CatalogFixture::document(QJsonObject{}));
        SignalLog busy(fixture.controller.get(), &FirmwareManage::busyingChanged);
        QVERIFY(fixture.controller->busying());
        // Waits up to 20 s for a busyingChanged(false); busy.last() is the most recent emission.
        QTRY_VERIFY_WITH_TIMEOUT(!busy.isEmpty() && !busy.last().at(0).toBool(), 20000);
        QVERIFY(!fixture.controller->synced());
    }

    void checkConfigs_data()
    {
        QTest::addColumn<QString>("configs");
        QTest::addColumn<bool>("valid");
        // An absent file passes, BootMode is rejected at 5 but accepted at -3, the ON/OFF switches
        // are case-sensitive, and an empty or "yes" value fails.
        QTest::newRow("no file") << "" << true;
        QTest::newRow("all set") << "BootMode=4\nSetBootModeAfterUpdate=ON\nRebootAfterUpdate=OFF\n" << true;
        QTest::newRow("negative boot mode") << "BootMode=-3\n" << true;
        QTest::newRow("boot mode 5") << "BootMode=5\n" << false;
        QTest::newRow("lower-case on") << "SetBootModeAfterUpdate=on\n" << false;
        QTest::newRow("reboot yes") << "RebootAfterUpdate=yes\n" << false;
        QTest::newRow("reboot empty") << "RebootAfterUpdate=\n" << false;
    }

    void checkConfigs()
    {
        QFETCH(QString, configs);
        QFETCH(bool, valid);
        ControllerFixture::Options options;
        options.configs = configs;
        ControllerFixture fixture(options);
        QSignalSpy error(fixture.controller.get(), SIGNAL(messageError(QString, int)));
        // checkConfigs returns the verdict and, on failure, also emits the error with a 30000
        // timeout, which the next comparison checks.
        QCOMPARE(fixture.controller->checkConfigs(), valid);
        const QStringList expected = valid ? QStringList() : QStringList{shown("App 'configs.ini' error!", 30000)};
        QCOMPARE(messageTexts(error), expected);
    }

    void badConfigsKeepsBusyAndRefusesEnter()
    {
        ControllerFixture::Options options;
        options.configs = "BootMode=5\n";
        ControllerFixture fixture(options);
        fixture.store->setObject("index.json", CatalogFixture::document(QJsonObject{{"K3", QJsonArray{}}}));
        QSignalSpy error(fixture.controller.get(), SIGNAL(messageError(QString, int)));
        // With invalid configs the controller stays busy after settling, and settling has already
        // emitted one config error.
        fixture.settle();
        QVERIFY(fixture.controller->busying());
        QCOMPARE(messageTexts(error), QStringList{shown("App 'configs.ini' error!", 30000)});

        // Enter is refused: no device object is created, the index stays 0, and a second error
        // arrives, so count is 2.
        fixture.controller->tryCurrentDeviceIndex(1);
        QVERIFY(fixture.devices.isEmpty());
        QCOMPARE(fixture.controller->currentDeviceIndex(), 0);
        QCOMPARE(error.count(), 2);
        QVERIFY(fixture.controller->busying());
    }

    void setCurrentLanguage_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QVariant>("savedCode");
        QTest::addColumn<int>("changes");
        // index is a position in the language table, savedCode is the code expected in
        // configs.ini, and changes is the expected count of currentLanguageChanged; choosing 0
        // again still saves 31 but emits nothing, and out-of-range positions save nothing.
        QTest::newRow("russian") << 3 << QVariant(96) << 1;
        QTest::newRow("chinese") << 1 << QVariant(25) << 1;
        QTest::newRow("english again saves") << 0 << QVariant(31) << 0;
        QTest::newRow("past the table") << 5 << QVariant() << 0;
        QTest::newRow("negative") << -1 << QVariant() << 0;
        QTest::newRow("far out") << 100000 << QVariant() << 0;
    }

    void setCurrentLanguage()
    {
        QFETCH(int, index);
        QFETCH(QVariant, savedCode);
        QFETCH(int, changes);
        ControllerFixture::Options options;
        options.configs = "Language=31\n";
        ControllerFixture fixture(options);
        // Removing the file after construction means any Language value read afterwards was
        // written by setCurrentLanguage.
        QFile::remove(fixture.folder() + "/configs.ini");
        QSignalSpy changed(fixture.controller.get(), &FirmwareManage::currentLanguageChanged);
        fixture.controller->setCurrentLanguage(index);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(fixture.setting("Language").toInt(), savedCode.toInt());
        // toInt gives 0 for an invalid QVariant too, so this line is what tells "nothing saved"
        // apart from a saved 0.
        QCOMPARE(fixture.setting("Language").isValid(), savedCode.isValid());
        if (changes)
            QCOMPARE(fixture.controller->currentLanguage(), index);
        fixture.controller->setCurrentLanguage(0);
    }

    void workerStoresArriveOnGuiThreadInOrder()
    {
        ControllerFixture fixture;
        // Entry info uses ';' between parts, which the controller shows as separate lines, so
        // "x;y" appears as "x\ny".
        const QJsonObject k3a = CatalogFixture::entry("K3", "5.2.50", "a", "x;y");
        const QJsonObject k3b = CatalogFixture::entry("K3", "5.2.44", "b", "z");
        fixture.store->setObject("index.json", CatalogFixture::document(QJsonObject{{"K3", QJsonArray{k3a, k3b}}}));
        fixture.settle();
        QVERIFY(fixture.enter(1));
        fixture.controller->set_firmwareIndex(1);
        // Gives any queued handling of the index change a chance to run before the text is read.
        QCoreApplication::processEvents();
        QCOMPARE(fixture.controller->currentfirmwareInfo(), QString("z"));

        Recorder recorder;
        recorder.listen(fixture.controller.get());
        fixture.controller->syncFirmwareInformation();
        fixture.controller->waitForOperations();
        // A resync clears synced, goes busy, resets the selection to entry 0 with its text, then
        // reports synced and idle; no "list=" entry may appear for this resync.
        const QStringList expected{"synced=false", "busying=true", "index=0", "info=x\ny", "synced=true",
                                   "busying=false"};
        // QTRY polls the event loop, so signals still queued after the operations end are counted
        // before the comparison.
        QTRY_COMPARE(recorder.events.size(), expected.size());
        QVERIFY(recorder.allOnGuiThread);
        QCOMPARE(recorder.events, expected);
    }

    void enterWithoutAdapter()
    {
        ControllerFixture::Options options;
        // With connectable false the fake device exists but cannot be opened.
        options.connectable = false;
        ControllerFixture fixture(options);
        fixture.settle();
        QSignalSpy info(fixture.controller.get(), SIGNAL(messageInfo(QString, int)));
        QSignalSpy error(fixture.controller.get(), SIGNAL(messageError(QString, int)));
        QSignalSpy index(fixture.controller.get(), &FirmwareManage::currentDeviceIndexChanged);
        fixture.controller->tryCurrentDeviceIndex(1);
        // The connecting info comes first and the not-connected error follows; the page index
        // never changes.
        QCOMPARE(messageTexts(info), QStringList{shown("The device is connecting...")});
        QCOMPARE(messageTexts(error), QStringList{shown(kNotConnected)});
        QCOMPARE(index.count(), 0);
        QVERIFY(!fixture.controller->currentDevice());
        // fixture.devices keeps a QPointer to every device created, so the single entry becoming
        // null shows the failed device was deleted.
        QCOMPARE(fixture.devices.size(), 1);
        QVERIFY(fixture.devices.first().isNull());
    }

    void enterWithoutModelClass()
    {
        ControllerFixture::Options options;
        // With only model 1 given, entering index 2 fails with the same not-connected error and
        // the index stays on the guide page.
        options.models = {1};
        ControllerFixture fixture(options);
        fixture.settle();
        QSignalSpy error(fixture.controller.get(), SIGNAL(messageError(QString, int)));
        fixture.controller->tryCurrentDeviceIndex(2);
        QCOMPARE(messageTexts(error), QStringList{shown(kNotConnected)});
        QCOMPARE(fixture.controller->currentDeviceIndex(), 0);
    }

    void enterOutsideTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("guide") << 0;
        QTest::newRow("past T8") << 4;
        QTest::newRow("negative") << -1;
        QTest::newRow("huge") << 1000;
    }

    // Indexes outside 1 to 3 are ignored entirely: no device, no connecting message, and the
    // local-file choice stays set.
    void enterOutsideTable()
    {
        QFETCH(int, index);
        ControllerFixture fixture;
        fixture.settle();
        fixture.controller->set_isLocalFirmware(true);
        QSignalSpy info(fixture.controller.get(), SIGNAL(messageInfo(QString, int)));
        fixture.controller->tryCurrentDeviceIndex(index);
        QVERIFY(fixture.devices.isEmpty());
        QCOMPARE(info.count(), 0);
        QVERIFY(fixture.controller->isLocalFirmware());
    }

    void enterConnectsAndReplaces()
    {
        ControllerFixture fixture;
        fixture.settle();
        QSignalSpy index(fixture.controller.get(), &FirmwareManage::currentDeviceIndexChanged);
        QVERIFY(fixture.enter(1));
        QPointer<FakeDevice> first = fixture.device();
        QVERIFY(first);
        // The controller parents the device, so deleting the controller also deletes it.
        QCOMPARE(first->parent(), fixture.controller.get());

        fixture.controller->set_isLocalFirmware(true);
        fixture.controller->set_localFirmwareVersion("5.2.44");
        QVERIFY(fixture.enter(3));
        // Entering another page deletes the previous device and clears the local-file choice and
        // version.
        QVERIFY(first.isNull());
        QVERIFY(fixture.device());
        QCOMPARE(fixture.controller->isLocalFirmware(), false);
        QCOMPARE(fixture.controller->localFirmwareVersion(), QString());
        // Three changes: 1 for the first Enter, then 0 and 3, so a replacement passes through the
        // guide page.
        QCOMPARE(index.count(), 3);
        QCOMPARE(index.at(1).at(0).toInt(), 0);
        QCOMPARE(index.at(2).at(0).toInt(), 3);
    }

    void plugAndUnplug_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<double>("vid");
        QTest::addColumn<double>("pid");
        QTest::addColumn<int>("indexAfter");
        QTest::addColumn<bool>("deviceKept");
        // vid and pid are doubles because the plug signal is emitted with them; the rows name 3642
        // with 45939 as K3 and 46193 as M5. Only a K3 removal leaves the K3 page, and a K3
        // arriving again replaces the device while index 1 stays.
        QTest::newRow("K3 unplugged") << false << 3642.0 << 45939.0 << 0 << false;
        QTest::newRow("other device unplugged") << false << 1133.0 << 1.0 << 1 << true;
        QTest::newRow("other device plugged") << true << 1133.0 << 1.0 << 1 << true;
        QTest::newRow("M5 unplugged is not classified") << false << 3642.0 << 46193.0 << 1 << true;
        QTest::newRow("K3 plugged again") << true << 3642.0 << 45939.0 << 1 << false;
    }

    void plugAndUnplug()
    {
        QFETCH(bool, connected);
        QFETCH(double, vid);
        QFETCH(double, pid);
        QFETCH(int, indexAfter);
        QFETCH(bool, deviceKept);
        ControllerFixture fixture;
        fixture.settle();
        QVERIFY(fixture.enter(1));
        QPointer<FakeDevice> device = fixture.device();
        fixture.controller->set_isLocalFirmware(true);
        fixture.controller->set_localFirmwareVersion("5.2.44");

        // Emitted through the BridgeUSB singleton, so the controller reacts through its connection
        // to that signal.
        emit BridgeUSB::instance()->connectedChanged(connected, vid, pid);
        QCOMPARE(fixture.controller->currentDeviceIndex(), indexAfter);
        QCOMPARE(!device.isNull(), deviceKept);
        QCOMPARE(fixture.controller->currentDevice() != nullptr, indexAfter != 0);
        // In every row, even for an unrelated device, a plug event clears the local-file choice.
        QCOMPARE(fixture.controller->isLocalFirmware(), false);
        QCOMPARE(fixture.controller->localFirmwareVersion(), QString());
    }

    // Opening an adapter waits in a nested event loop; requests delivered there must neither
    // be lost nor leave a second device object behind on the one channel.
    void requestsWhileConnectingRunAfterIt_data()
    {
        // first runs directly; meanwhile holds requests queued to run inside the first device's
        // connection wait; created counts every device object ever made.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<int>("indexAfter");
        QTest::addColumn<int>("created");

        // For example, a K3 plug during the Enter connection ends on page 1 with two devices
        // created, the first already deleted, so only one stays alive.
        QTest::newRow("Enter, K3 plugged") << "enter1" << QStringList{"plug"} << 1 << 2;
        QTest::newRow("Enter, K3 unplugged") << "enter1" << QStringList{"unplug"} << 0 << 1;
        QTest::newRow("Enter, Back") << "enter1" << QStringList{"back"} << 0 << 1;
        QTest::newRow("Enter, Enter T8") << "enter1" << QStringList{"enter3"} << 3 << 2;
        QTest::newRow("Enter, other device plugged") << "enter1" << QStringList{"plugOther"} << 1 << 1;
        QTest::newRow("Enter, K3 plugged and unplugged") << "enter1" << QStringList{"plug", "unplug"} << 0 << 2;
        QTest::newRow("Enter, K3 unplugged and plugged") << "enter1" << QStringList{"unplug", "plug"} << 1 << 2;
        QTest::newRow("Enter, Enter T8, unplugged") << "enter1" << QStringList{"enter3", "unplug"} << 3 << 2;
        QTest::newRow("arrival, unplugged") << "plug" << QStringList{"unplug"} << 0 << 1;
        QTest::newRow("arrival, plugged again") << "plug" << QStringList{"plug"} << 1 << 2;
        QTest::newRow("arrival, Back") << "plug" << QStringList{"back"} << 0 << 1;
    }

    void requestsWhileConnectingRunAfterIt()
    {
        QFETCH(QString, first);
        QFETCH(QStringList, meanwhile);
        QFETCH(int, indexAfter);
        QFETCH(int, created);
        ControllerFixture::Options options;
        // The fake connect spins an event loop, so the queued requests below are delivered in the
        // middle of the first connection.
        options.connectProcessesEvents = true;
        ControllerFixture fixture(options);
        fixture.settle();
        FirmwareManage *controller = fixture.controller.get();
        // Maps names to actions; "enter3" calls tryCurrentDeviceIndex(3) and "plugOther" emits a
        // non-K3 arrival.
        const auto request = [controller](const QString &what) {
            if (what.startsWith("enter"))
                controller->tryCurrentDeviceIndex(what.mid(5).toInt());
            else if (what == "back")
                controller->disconectCurrentDevice();
            else if (what == "plug")
                emit BridgeUSB::instance()->connectedChanged(true, 3642, 45939);
            else if (what == "unplug")
                emit BridgeUSB::instance()->connectedChanged(false, 3642, 45939);
            else if (what == "plugOther")
                emit BridgeUSB::instance()->connectedChanged(true, 1133, 1);
        };
        // Delivered by the first device's connection wait.
        for (const QString &what : meanwhile)
            QMetaObject::invokeMethod(controller, [request, what] { request(what); }, Qt::QueuedConnection);

        // Both the Enter and the arrival start a connection, so the queued requests run inside it.
        request(first);
        // Waits for worker operations, then processEvents drains anything they queued back.
        controller->waitForOperations();
        QCoreApplication::processEvents();

        QCOMPARE(controller->currentDeviceIndex(), indexAfter);
        QCOMPARE(fixture.devices.size(), created);
        int alive = 0;
        for (const QPointer<FakeDevice> &device : qAsConst(fixture.devices))
            alive += !device.isNull();
        // At most one device is alive; none is alive when the controller ended on the guide page.
        QCOMPARE(alive, indexAfter == 0 ? 0 : 1);
        if (indexAfter != 0) {
            QVERIFY(fixture.device());
            // The surviving device must be the newest one and must not be marked retired.
            QCOMPARE(fixture.device(), fixture.devices.last().data());
            QVERIFY(!fixture.device()->isRetired());
        } else {
            QVERIFY(!controller->currentDevice());
        }
    }

    void k3ArrivalOpensItsPage_data()
    {
        QTest::addColumn<bool>("connectable");
        QTest::newRow("in upgrade mode") << true;
        QTest::newRow("not answering") << false;
    }

    // A K3 arrival opens page 1 with its one catalog entry when the adapter answers; otherwise the
    // page stays 0 and, unlike Enter, no error is shown.
    void k3ArrivalOpensItsPage()
    {
        QFETCH(bool, connectable);
        ControllerFixture::Options options;
        options.connectable = connectable;
        ControllerFixture fixture(options);
        fixture.store->setObject("index.json", CatalogFixture::document(QJsonObject{
            {"K3", QJsonArray{CatalogFixture::entry("K3", "5.2.50", "a")}}}));
        fixture.settle();
        QSignalSpy error(fixture.controller.get(), SIGNAL(messageError(QString, int)));
        emit BridgeUSB::instance()->connectedChanged(true, 3642, 45939);
        fixture.controller->waitForOperations();
        QCOMPARE(fixture.controller->currentDeviceIndex(), connectable ? 1 : 0);
        QCOMPARE(fixture.controller->firmwareInformation().toJsonArray().size(), connectable ? 1 : 0);
        QCOMPARE(error.count(), 0);
    }

    void backKeepsLocalChoice()
    {
        ControllerFixture fixture;
        fixture.settle();
        // Back on the guide page with no device; the following Enter must still work.
        fixture.controller->disconectCurrentDevice();
        QVERIFY(fixture.enter(1));
        QPointer<FakeDevice> device = fixture.device();
        fixture.controller->set_isLocalFirmware(true);
        QSignalSpy index(fixture.controller.get(), &FirmwareManage::currentDeviceIndexChanged);
        // Back makes one index change and deletes the device, but unlike replacement or unplug it
        // keeps the local-file choice.
        fixture.controller->disconectCurrentDevice();
        QCOMPARE(index.count(), 1);
        QVERIFY(device.isNull());
        QVERIFY(!fixture.controller->currentDevice());
        QVERIFY(fixture.controller->isLocalFirmware());
    }

    void deviceOutlivesRunningOperation_data()
    {
        QTest::addColumn<QString>("teardown");
        QTest::newRow("back") << "back";
        QTest::newRow("unplug") << "unplug";
    }

    void deviceOutlivesRunningOperation()
    {
        QFETCH(QString, teardown);
        ControllerFixture::Options options;
        // holdOperations blocks each device operation until the test releases the device's release
        // semaphore.
        options.holdOperations = true;
        ControllerFixture fixture(options);
        fixture.settle();
        QVERIFY(fixture.enter(1));
        QPointer<FakeDevice> device = fixture.device();
        QVERIFY(fixture.startHeldLocalUpdate());

        if (teardown == "back")
            fixture.controller->disconectCurrentDevice();
        else
            emit BridgeUSB::instance()->connectedChanged(false, 3642, 45939);
        QCoreApplication::processEvents();
        QVERIFY(device);
        // Teardown retires the busy device instead of deleting it, and the controller no longer
        // reports it as current.
        QVERIFY(device->isRetired());
        QVERIFY(fixture.controller->currentDevice() != device);

        device->release.release();
        // Once the held update finishes, the retired device is deleted; only the update was ever
        // called on the device.
        QTRY_VERIFY_WITH_TIMEOUT(device.isNull(), 20000);
        QVERIFY(!fixture.controller->busying());
        QCOMPARE(fixture.calls.size(), 1);
        QCOMPARE(fixture.calls.first().operation, QString("update"));
    }

    // Opening another adapter must not close the channel under a running transfer.
    void newAdapterDuringTransferLeavesDeviceInPlace_data()
    {
        QTest::addColumn<bool>("arrival");
        QTest::newRow("K3 arrival") << true;
        QTest::newRow("Enter") << false;
    }

    // While a transfer is held, a K3 arrival or Enter on page 1 leaves the current device in place
    // and creates none; once its activity reaches 0, the same request creates a second device and
    // the old one is deleted.
    void newAdapterDuringTransferLeavesDeviceInPlace()
    {
        QFETCH(bool, arrival);
        ControllerFixture::Options options;
        options.holdOperations = true;
        ControllerFixture fixture(options);
        fixture.settle();
        QVERIFY(fixture.enter(1));
        QPointer<FakeDevice> device = fixture.device();
        QVERIFY(fixture.startHeldLocalUpdate());

        const auto openAnother = [&] {
            if (arrival)
                emit BridgeUSB::instance()->connectedChanged(true, 3642, 45939);
            else
                fixture.controller->tryCurrentDeviceIndex(1);
        };
        openAnother();
        QCOMPARE(fixture.controller->currentDevice(), device.data());
        QVERIFY(!device->isRetired());
        QCOMPARE(fixture.devices.size(), 1);

        device->release.release();
        fixture.controller->waitForOperations();
        // activityCount reaching 0 marks the device idle, the state in which a new adapter may
        // replace it.
        QTRY_COMPARE_WITH_TIMEOUT(device->activityCount(), 0, 20000);
        openAnother();
        QCOMPARE(fixture.devices.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(device.isNull(), 20000);
    }

    void operationQueuedBehindTeardownLeavesDeviceAlone()
    {
        ControllerFixture::Options options;
        options.holdOperations = true;
        ControllerFixture fixture(options);
        fixture.settle();
        QVERIFY(fixture.enter(1));
        QPointer<FakeDevice> device = fixture.device();
        QVERIFY(fixture.startHeldLocalUpdate());
        // The restore is queued behind the held update; Back before the release must stop it from
        // ever running on the torn-down device.
        fixture.controller->restoreFirmware(); // waits behind the running update
        fixture.controller->disconectCurrentDevice();
        device->release.release();
        fixture.controller->waitForOperations();
        QTRY_VERIFY_WITH_TIMEOUT(device.isNull(), 20000);
        QVERIFY(!fixture.controller->busying());
        QCOMPARE(fixture.calls.size(), 1);
        QCOMPARE(fixture.calls.first().operation, QString("update"));
    }

    void onFirmwareIndexChanged_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("info");
        // "a;;b" keeps its empty middle part as a blank line, an index past the end keeps the
        // previous text, and a negative index clears it.
        QTest::newRow("second") << 1 << "b\nc";
        QTest::newRow("first with empty part") << 0 << "a\n\nb";
        QTest::newRow("past the end keeps") << 2 << "before";
        QTest::newRow("negative empties") << -1 << "";
    }

    void onFirmwareIndexChanged()
    {
        QFETCH(int, index);
        QFETCH(QString, info);
        ControllerFixture fixture;
        fixture.store->setObject("index.json", CatalogFixture::document(QJsonObject{
            {"K3", QJsonArray{CatalogFixture::entry("K3", "5.2.50", "a", "a;;b"),
                              CatalogFixture::entry("K3", "5.2.44", "b", "b;c")}}}));
        fixture.settle();
        QVERIFY(fixture.enter(1));
        // Setting a known text first lets the "past the end" row show the text is left as it was.
        fixture.controller->set_currentfirmwareInfo("before");
        fixture.controller->onFirmwareIndexChanged(index);
        QCOMPARE(fixture.controller->currentfirmwareInfo(), info);
    }

    // When the program closes it must end soon: a store wait is cut short and what had not
    // started yet does not run, not even a catalog retry. (close() itself quits the event loop,
    // which would end every later loop of this test program; see closeQuitsEventLoop.)
    void closeCutsStoreWaitAndDropsQueuedOperations()
    {
        ControllerFixture fixture;
        FakeFirmwareStore *store = fixture.store;
        // Blocks downloads so the first catalog sync stays waiting; the scope guard unblocks them
        // on exit, so fixture teardown is not left stuck.
        store->holdDownloads(true);
        const auto unblock = qScopeGuard([store] { store->holdDownloads(false); });
        FirmwareManage *controller = fixture.controller.get();
        // Exactly one download, the startup catalog, is waiting before more work is queued behind
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(store->waitingDownloads(), 1, 20000); // the first catalog sync
        controller->tryCurrentDeviceIndex(1); // queues a sync behind it
        controller->set_isLocalFirmware(true);
        controller->set_localFirmwareVersion("5.2.44");
        controller->set_localFirmwarePath(fixture.folder() + "/K3_v5.2.44.bin");
        controller->updateFirmware();
        QSignalSpy error(controller, SIGNAL(messageError(QString, int)));

        // shutDown cancels the store wait, and the queued Enter sync and update must then never
        // run.
        controller->shutDown();
        QVERIFY(store->cancelled());
        controller->waitForOperations();
        // Requests made after shutDown are ignored as well.
        controller->updateFirmware(); // after the shutdown: ignored
        controller->syncFirmwareInformation();
        controller->waitForOperations();
        QCoreApplication::processEvents();

        // Only the startup catalog download was attempted, with no pings, no device calls and no
        // errors.
        QCOMPARE(store->downloads(), QStringList{"index.json"});
        QCOMPARE(store->pings(), 0);
        QVERIFY(fixture.calls.isEmpty());
        QCOMPARE(error.count(), 0);
    }

    // A flash under way when the program closes finishes; only what waits behind it is dropped.
    void closeLetsRunningDeviceOperationFinish()
    {
        ControllerFixture::Options options;
        options.holdOperations = true;
        ControllerFixture fixture(options);
        fixture.settle();
        QVERIFY(fixture.enter(1));
        QPointer<FakeDevice> device = fixture.device();
        FirmwareManage *controller = fixture.controller.get();
        // The held update runs and restore waits behind it; after shutDown the controller stays
        // busy until the update is released.
        QVERIFY(fixture.startHeldLocalUpdate());
        controller->restoreFirmware(); // waits behind the running update

        controller->shutDown();
        QVERIFY(controller->busying());
        device->release.release();
        controller->waitForOperations();
        QCoreApplication::processEvents();
        // Only the running update reached the device, and the device is still alive and idle
        // afterwards.
        QCOMPARE(fixture.calls.size(), 1);
        QCOMPARE(fixture.calls.first().operation, QString("update"));
        QVERIFY(!controller->busying());
        QVERIFY(device);
        QCOMPARE(device->activityCount(), 0);
    }

    // Last: the quit ends every later event loop of this program.
    void closeQuitsEventLoop()
    {
        ControllerFixture fixture;
        QEventLoop loop;
        // close runs once the loop starts; the fallback timer exits with 7 after 60 s, so a result
        // of 0 means close ended the loop.
        QTimer::singleShot(0, fixture.controller.get(), &FirmwareManage::close);
        QTimer::singleShot(60000, &loop, [&loop] { loop.exit(7); });
        QCOMPARE(loop.exec(), 0);
        // and shuts the controller down
        QVERIFY(fixture.store->cancelled());
        // After close the controller is shut down, so this sync downloads nothing.
        fixture.controller->syncFirmwareInformation();
        fixture.controller->waitForOperations();
        QVERIFY(fixture.store->downloads().isEmpty());
    }
};

QTEST_MAIN(TestFirmwareManage)
#include "tst_firmwaremanage.moc"
