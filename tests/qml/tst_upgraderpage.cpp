// Decisions of the upgrader page, over the real controller and, where the adapter decides,
// the real K3 model and the simulated K3.
#include "UiHarness.h"

#include <QtTest>
#include <QFont>
#include <QThreadPool>

// Where the simulated K3 keeps its hardware block and its information sector.
constexpr quint32 HardwareBlock = 0x08003FC0;
constexpr quint32 InfoSector = 0x08004000;

class tst_UpgraderPage : public QObject
{
    Q_OBJECT

private slots:
    void compatibilityPopup_data();
    void compatibilityPopup();
    void localTabSwitchesTarget();
    void changeLogShowsOnHover();
    void tabsFollowControllerClearingLocalChoice();
    void bootModeWritesOnlyRealChanges();
    void firmwareLostMark_data();
    void firmwareLostMark();
    void dataButtonsPointSize_data();
    void dataButtonsPointSize();
    void m5PageOffersTheUpdateOnly();
};

// The columns are: whether the adapter's firmware is spoiled, the catalog entry to pick, the popup
// button to click (empty when no popup is expected), whether the popup must show, and the version
// and boot mode the adapter reports afterwards.
void tst_UpgraderPage::compatibilityPopup_data()
{
    QTest::addColumn<bool>("firmwareLost");
    QTest::addColumn<int>("catalogIndex");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("versionAfter");
    QTest::addColumn<int>("bootModeAfter");

    // The adapter runs 5.2.44 in boot mode 3; the catalog offers 5.2.50, 5.3.0, 5.2.44.
    QTest::newRow("same major.minor updates at once") << false << 0 << "" << false << "5.2.50" << 3;
    // Entry 1 is 5.3.0, whose minor version differs from 5.2.44, so the update waits for the
    // popup. The left button keeps boot mode 3, the right one leaves mode 0, and closing the popup
    // changes nothing.
    QTest::newRow("other minor, plain update") << false << 1 << "popupLeftButton" << true << "5.3.0" << 3;
    QTest::newRow("other minor, erase and update") << false << 1 << "popupRightButton" << true << "5.3.0" << 0;
    QTest::newRow("other minor, closed") << false << 1 << "popupCloseButton" << true << "5.2.44" << 3;
    // With the firmware spoiled the adapter reports no version, so even entry 2 asks first.
    // Closing then leaves the version empty and nothing erased.
    QTest::newRow("lost firmware asks first") << true << 2 << "popupCloseButton" << true << "" << 3;
}

void tst_UpgraderPage::compatibilityPopup()
{
    QFETCH(bool, firmwareLost);
    QFETCH(int, catalogIndex);
    QFETCH(QString, choice);
    QFETCH(bool, asks);
    QFETCH(QString, versionAfter);
    QFETCH(int, bootModeAfter);

    UiHarness::Options options;
    options.simulatedK3 = true;
    options.profile.version = "5.2.44";
    options.profile.bootMode = 3;
    UiHarness ui(options);
    // Two zero bytes at this offset make the adapter report no version, which the version
    // comparison below relies on.
    if (firmwareLost)
        ui.k3->setFlash(InfoSector + 0x40, QByteArray(2, '\0'));
    QVERIFY(ui.enterK3());
    BaseDevice *device = ui.controller->currentDevice();
    // Waits for the information read. The version comparison right after this does not retry, so
    // it relies on the version being known by then.
    QTRY_VERIFY(!device->serialNumber().isEmpty());
    QCOMPARE(device->version(), firmwareLost ? QString() : QString("5.2.44"));

    QQuickItem *versionList = ui.item("versionList");
    ui.pressKeys(versionList, catalogIndex);
    QCOMPARE(ui.controller->firmwareIndex(), catalogIndex);

    QObject *popup = ui.object("confirmPopup");
    ui.click(ui.item("updateButton"));
    // Checked at once, without waiting, so the decision to ask or to start must be made within the
    // click itself.
    QCOMPARE(popup->property("visible").toBool(), asks);
    if (asks) {
        QVERIFY(!popup->property("restoreMode").toBool());
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(ui.item("popupLeftButton")->property("text").toString(), QString("Update"));
        QCOMPARE(ui.item("popupRightButton")->property("text").toString(), QString("Erased&&Update"));
        ui.click(ui.item(choice));
        QTRY_VERIFY(!popup->property("visible").toBool());
    }
    ui.controller->waitForOperations();
    QTRY_VERIFY(!device->busying());
    QTRY_COMPARE(device->version(), versionAfter);
    // The simulated K3 records erases, and there are none exactly when no update ran: after
    // closing the popup, including the lost-firmware row.
    QCOMPARE(ui.k3->eraseHistory().isEmpty(), versionAfter == QString("5.2.44") || versionAfter.isEmpty());
    // The boot mode is read from this byte: erase-and-update leaves 0, and every other row keeps
    // the profile's 3.
    QCOMPARE(int(quint8(ui.k3->flash(InfoSector + 0x82, 1).at(0))), bootModeAfter);
}

void tst_UpgraderPage::localTabSwitchesTarget()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    QQuickItem *catalogRow = ui.item("catalogRow");
    QQuickItem *localRow = ui.item("localRow");
    QQuickItem *target = ui.item("targetVersionLabel");
    QCOMPARE(target->property("text").toString(), QString("5.2.50"));
    QVERIFY(catalogRow->isVisible());
    QVERIFY(!localRow->isVisible());

    ui.click(ui.item("localTab"));
    QTRY_VERIFY(ui.controller->isLocalFirmware());
    QVERIFY(!catalogRow->isVisible());
    QVERIFY(localRow->isVisible());
    QCOMPARE(target->property("text").toString(), QString());

    // The harness answers the file dialog with this path. The controller takes the version 5.4.1
    // from the file and shows it both as the target and in the local row.
    ui.fileChoice = QDir(ui.workDir()).filePath("K3_v5.4.1.bin");
    ui.click(ui.item("openLocalButton"));
    QTRY_COMPARE(ui.controller->localFirmwareVersion(), QString("5.4.1"));
    QCOMPARE(target->property("text").toString(), QString("5.4.1"));
    QCOMPARE(ui.item("localVersionText")->property("text").toString(), QString("5.4.1"));

    ui.click(ui.item("otaTab"));
    QTRY_VERIFY(!ui.controller->isLocalFirmware());
    QVERIFY(catalogRow->isVisible());
    QCOMPARE(target->property("text").toString(), QString("5.2.50"));
}

void tst_UpgraderPage::tabsFollowControllerClearingLocalChoice()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    ui.click(ui.item("localTab"));
    QTRY_VERIFY(ui.controller->isLocalFirmware());

    // Another USB device comes and goes: the controller drops the local choice by itself.
    ui.controller->onDeviceConnectedChanged(true, 1234, 5678);
    // Checked without retrying: the controller clears the choice within the call, and the tabs and
    // rows follow its state instead of keeping their own.
    QVERIFY(!ui.controller->isLocalFirmware());
    QVERIFY(ui.item("otaTab")->property("checked").toBool());
    QVERIFY(!ui.item("localTab")->property("checked").toBool());
    QVERIFY(ui.item("catalogRow")->isVisible());
    QVERIFY(!ui.item("localRow")->isVisible());
}

void tst_UpgraderPage::bootModeWritesOnlyRealChanges()
{
    UiHarness::Options options;
    options.simulatedK3 = true;
    options.profile.bootMode = 3;
    UiHarness ui(options);
    QVERIFY(ui.enterK3());
    QQuickItem *list = ui.item("bootModeList");
    // The mode read from the adapter shows in the list and is not written back.
    QTRY_COMPARE(list->property("currentIndex").toInt(), 3);
    QCOMPARE(list->property("currentText").toString(), QString("SWITCH"));
    BaseDevice *device = ui.controller->currentDevice();
    // A change made on the device object moves the list's selection, but a selection that only
    // mirrors the device must not be written to flash.
    device->set_bootMode(1);
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    // Lets any write started on the thread pool finish first, so a zero erase count means nothing
    // was written, not that the write was late.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(ui.k3->eraseHistory().size(), 0);

    // The user picks the next entry: the adapter gets exactly that mode, once.
    ui.pressKeys(list, 1);
    // One step down from index 1 selects index 2. Each flash write shows up as one erase in the
    // simulated history, hence exactly one erase.
    QCOMPARE(list->property("currentText").toString(), QString("XB360(PC)"));
    QThreadPool::globalInstance()->waitForDone();
    QTRY_VERIFY(!device->busying());
    QCOMPARE(ui.k3->eraseHistory().size(), 1);
    QCOMPARE(int(quint8(ui.k3->flash(InfoSector + 0x82, 1).at(0))), 2);
    QCOMPARE(list->property("currentIndex").toInt(), 2);
}

void tst_UpgraderPage::firmwareLostMark_data()
{
    QTest::addColumn<quint32>("spoilAt");
    QTest::addColumn<bool>("serialShown");
    QTest::addColumn<bool>("markShown");

    // A spoilAt of 0 spoils nothing; any other value gets two zero bytes written there before the
    // page is entered.
    QTest::newRow("healthy adapter") << 0u << true << false;
    QTest::newRow("firmware missing") << InfoSector + 0x40 << true << true;
    // With the hardware block zeroed the adapter gives no information, so neither the serial nor
    // the version row shows. The lost mark stays hidden too, since nothing was read that could be
    // called lost.
    QTest::newRow("adapter answered nothing") << HardwareBlock << false << false;
}

void tst_UpgraderPage::firmwareLostMark()
{
    QFETCH(quint32, spoilAt);
    QFETCH(bool, serialShown);
    QFETCH(bool, markShown);

    UiHarness::Options options;
    options.simulatedK3 = true;
    UiHarness ui(options);
    if (spoilAt)
        ui.k3->setFlash(spoilAt, QByteArray(2, '\0'));
    QVERIFY(ui.enterK3());
    // Waiting for the pool alone is not enough, because the read's results reach the page through
    // the event loop.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50); // deliver the information read's notifications

    QQuickItem *serialLabel = ui.item("serialLabel");
    QCOMPARE(serialLabel->isVisible(), serialShown);
    if (serialShown)
        QCOMPARE(serialLabel->property("text").toString(), "SN:" + ui.controller->currentDevice()->serialNumber());
    QCOMPARE(ui.item("versionRow")->isVisible(), serialShown);
    QQuickItem *mark = ui.item("firmwareLostMark");
    QCOMPARE(mark->isVisible(), markShown);
    if (markShown) {
        // The tip opens only on hover, so the pointer is moved onto the mark's centre, and the
        // text is read from the tip's content item.
        QTest::mouseMove(ui.window, ui.centre(mark));
        QObject *tip = ui.object("firmwareLostTip");
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(tip->property("contentItem").value<QObject *>()->property("text").toString(),
                 QString("Firmware lost! Please update firmware!"));
    }
}

void tst_UpgraderPage::dataButtonsPointSize_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("English") << 0 << 12;
    QTest::newRow("Chinese") << 1 << 12;
    QTest::newRow("Japanese") << 2 << 12;
    QTest::newRow("Russian") << 3 << 10;
    QTest::newRow("French") << 4 << 12;
}

void tst_UpgraderPage::dataButtonsPointSize()
{
    QFETCH(int, language);
    QFETCH(int, pointSize);
    UiHarness ui;
    QVERIFY(ui.enterK3());
    ui.controller->setCurrentLanguage(language);
    for (const char *name : {"backupButton", "dataRestoreButton"})
        QCOMPARE(ui.item(name)->property("font").value<QFont>().pointSize(), pointSize);
    ui.controller->setCurrentLanguage(0);
}

void tst_UpgraderPage::changeLogShowsOnHover()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    QQuickItem *list = ui.item("versionList");
    QObject *tip = ui.object("changeLogTip");
    QVERIFY(!tip->property("visible").toBool());

    // Hovering over the list opens the tip with the change log of the selected entry, which is the
    // first one.
    QTest::mouseMove(ui.window, ui.centre(list));
    QTRY_VERIFY(tip->property("visible").toBool());
    QCOMPARE(tip->property("text").toString(), QString("Faster pairing\nFixes for PS5 pads"));

    // Another entry: its change log, one line per part, empty parts kept.
    ui.pressKeys(list, 1);
    // Checked without waiting: the open tip's text follows the selection at once.
    QCOMPARE(tip->property("text").toString(), QString("New layout\n\nNeeds a data reset"));

    QTest::mouseMove(ui.window, QPoint(275, 700));
    QTRY_VERIFY(!tip->property("visible").toBool());
}

void tst_UpgraderPage::m5PageOffersTheUpdateOnly()
{
    UiHarness ui;
    QQuickItem *enter = ui.item("enterButton");
    // A generous bound: it only catches a hang.
    QVERIFY(QTest::qWaitFor([&] { return enter->isEnabled(); }, 30000));
    // Enters device 2 through the controller instead of enterK3, and only once the enter button is
    // enabled.
    ui.controller->tryCurrentDeviceIndex(2);
    // Depth 2 with an idle stack means the upgrader page has been pushed and its transition has
    // ended.
    QVERIFY(QTest::qWaitFor([&] { return ui.depth() == 2 && ui.stackIdle() && ui.item("upgraderPage"); }, 30000));
    QCOMPARE(ui.controller->currentDeviceIndex(), 2);
    for (const char *name : {"bootModeRow", "restoreButton", "backupButton", "dataRestoreButton"})
        QVERIFY2(!ui.item(name)->isVisible(), name);
    QVERIFY(ui.item("updateButton")->isVisible());

    // A local file of another major.minor than the adapter's 5.2.44: a K3 would ask first.
    ui.click(ui.item("localTab"));
    QTRY_VERIFY(ui.controller->isLocalFirmware());
    ui.fileChoice = QDir(ui.workDir()).filePath("M5_v5.3.0.bin");
    ui.click(ui.item("openLocalButton"));
    QTRY_COMPARE(ui.controller->localFirmwareVersion(), QString("5.3.0"));
    // No popup appears despite the minor mismatch, and ui.current() records a single update to the
    // file's version.
    ui.click(ui.item("updateButton"));
    QVERIFY(!ui.object("confirmPopup")->property("visible").toBool());
    ui.controller->waitForOperations();
    QCOMPARE(ui.current()->calls(), QStringList{"update:5.3.0"});
}

// QTEST_MAIN supplies main for this test object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(tst_UpgraderPage)
#include "tst_upgraderpage.moc"
