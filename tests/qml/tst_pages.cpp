// Decisions of the main window, the guide page and the upgrader page, driven through the
// real pages and the real controller.
#include "UiHarness.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

// Notes the stack depth and the controller's device index at each change of the stack.
class DepthRecorder : public QObject
{
    Q_OBJECT
public:
    // Holds references to the harness and to the caller's list, which must outlive any
    // depthChanged the stack still emits. Qt deletes the recorder with its parent stack.
    DepthRecorder(UiHarness &ui, QList<QPair<int, int>> &changes, QObject *parent)
        : QObject(parent), m_ui(ui), m_changes(changes) {}
public slots:
    // Pairs the depth with the controller's index at the moment the stack changes.
    void record() { m_changes << qMakePair(m_ui.depth(), m_ui.controller->currentDeviceIndex()); }
private:
    UiHarness &m_ui;
    QList<QPair<int, int>> &m_changes;
};

// These are addresses in the simulated K3 flash that tests overwrite or read back. The byte at
// InfoSector + 0x82 is where the tests read the boot mode.
constexpr quint32 HardwareBlock = 0x08003FC0;
constexpr quint32 InfoSector = 0x08004000;

// Each test builds its own UiHarness. Tests that switch the language restore 0 before they return.
class tst_Pages : public QObject
{
    Q_OBJECT

private slots:
    void enterFollowsControllerBusy();
    void compatibilityPopup_data();
    void compatibilityPopup();
    void localTabSwitchesTarget();
    void tabsFollowControllerClearingLocalChoice();
    void bootModeWritesOnlyRealChanges();
    void firmwareLostMark_data();
    void firmwareLostMark();
    void dataButtonsPointSize_data();
    void dataButtonsPointSize();
    void footerLockedWhileDeviceBusy();
    void footerFollowsRealUpdate();
    void backLeavesPageOnlyWhenIndexReturnsToZero();
    void messages_data();
    void messages();
    void messageTextIsShownLiterally();
    void languageListKeepsOwnNames();
    void windowDragsFromEmptyAreas_data();
    void windowDragsFromEmptyAreas();

private:
    // Reads a QML colour property as a QColor for exact comparison.
    static QColor colour(QObject *object, const char *property) { return object->property(property).value<QColor>(); }
    // Gives the list focus and presses Down steps times, so each press moves one entry. From index
    // 0, steps is the target index. From index 1, one step gives 2.
    static void selectWithKeys(UiHarness &ui, QQuickItem *list, int steps)
    {
        list->forceActiveFocus();
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(ui.window, Qt::Key_Down);
    }
};

// Holds the first catalog sync open, so the controller starts busy and Enter must stay inactive
// until the sync is released.
void tst_Pages::enterFollowsControllerBusy()
{
    UiHarness::Options options;
    options.holdCatalog = true;
    UiHarness ui(options);
    QVERIFY(ui.window);
    QQuickItem *enter = ui.item("enterButton");
    QVERIFY(enter);

    // The first catalog sync is still running: Enter is grey and a click connects nothing.
    QTRY_VERIFY(ui.controller->busying());
    // No retry here: once the controller reports busy, Enter is expected to be disabled already.
    QVERIFY(!enter->isEnabled());
    QCOMPARE(colour(enter, "backgroundColor"), QColor("grey"));
    ui.click(enter);
    QTest::qWait(200);
    // The click on the grey button created no adapter.
    QVERIFY(ui.adapters.isEmpty());

    // Finishes the held catalog sync, which clears the controller's busy state and enables Enter.
    ui.store->releaseCatalog();
    QTRY_VERIFY(enter->isEnabled());
    QCOMPARE(colour(enter, "backgroundColor"), QColor("#28a7e1"));
    ui.click(enter);
    QTRY_COMPARE(ui.depth(), 2);
    // Only the second click created an adapter: one adapter, on page depth 2.
    QCOMPARE(ui.adapters.size(), 1);
}

void tst_Pages::compatibilityPopup_data()
{
    QTest::addColumn<bool>("firmwareLost");
    QTest::addColumn<int>("catalogIndex");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("versionAfter");
    QTest::addColumn<int>("bootModeAfter");

    // The adapter runs 5.2.44 in boot mode 3; the catalog offers 5.2.50, 5.3.0, 5.2.44.
    QTest::newRow("same major.minor updates at once") << false << 0 << "" << false << "5.2.50" << 3;
    // A different minor asks first. Update keeps the boot mode, while Erased&&Update resets it to
    // 0.
    QTest::newRow("other minor, plain update") << false << 1 << "popupLeftButton" << true << "5.3.0" << 3;
    QTest::newRow("other minor, erase and update") << false << 1 << "popupRightButton" << true << "5.3.0" << 0;
    // Closing the popup cancels: the version stays 5.2.44 and nothing is erased.
    QTest::newRow("other minor, closed") << false << 1 << "popupCloseButton" << true << "5.2.44" << 3;
    // With the firmware marked lost, even the entry equal to the old version asks. Closing leaves
    // the version empty.
    QTest::newRow("lost firmware asks first") << true << 2 << "popupCloseButton" << true << "" << 3;
}

// The adapter starts at 5.2.44 in boot mode 3. Each row picks a catalog entry with the keys,
// presses Update, answers the popup when one appears, then checks the version, the erase history
// and the boot-mode byte.
void tst_Pages::compatibilityPopup()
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
    // Zeroing two bytes at InfoSector + 0x40 makes the device report no version, as checked below.
    if (firmwareLost)
        ui.k3->setFlash(InfoSector + 0x40, QByteArray(2, '\0'));
    QVERIFY(ui.enterK3());
    BaseDevice *device = ui.controller->currentDevice();
    // Waits for the serial number, so the information read has finished before the version is
    // checked.
    QTRY_VERIFY(!device->serialNumber().isEmpty());
    QCOMPARE(device->version(), firmwareLost ? QString() : QString("5.2.44"));

    QQuickItem *versionList = ui.item("versionList");
    selectWithKeys(ui, versionList, catalogIndex);
    // The key presses reach the controller's firmware index, which decides what Update flashes.
    QCOMPARE(ui.controller->firmwareIndex(), catalogIndex);

    QObject *popup = ui.object("confirmPopup");
    ui.click(ui.item("updateButton"));
    // Checked right after the click: the popup is either shown at once or not at all.
    QCOMPARE(popup->property("visible").toBool(), asks);
    if (asks) {
        // The popup is in its update form, not its restore form.
        QVERIFY(!popup->property("restoreMode").toBool());
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(ui.item("popupLeftButton")->property("text").toString(), QString("Update"));
        QCOMPARE(ui.item("popupRightButton")->property("text").toString(), QString("Erased&&Update"));
        ui.click(ui.item(choice));
        QTRY_VERIFY(!popup->property("visible").toBool());
    }
    // Waits for the controller's queued work, then for the device to leave busy, before checking
    // the result.
    ui.controller->waitForOperations();
    QTRY_VERIFY(!device->busying());
    QTRY_COMPARE(device->version(), versionAfter);
    // An erase happens exactly when firmware was written, that is when the version changed to a
    // catalog entry.
    QCOMPARE(ui.k3->eraseHistory().isEmpty(), versionAfter == QString("5.2.44") || versionAfter.isEmpty());
    // Boot-mode byte as read back: 0 after Erased&&Update, 3 in every other row.
    QCOMPARE(int(quint8(ui.k3->flash(InfoSector + 0x82, 1).at(0))), bootModeAfter);
}

void tst_Pages::localTabSwitchesTarget()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    QQuickItem *catalogRow = ui.item("catalogRow");
    QQuickItem *localRow = ui.item("localRow");
    QQuickItem *target = ui.item("targetVersionLabel");
    // On the catalog tab the target is the first catalog entry, 5.2.50.
    QCOMPARE(target->property("text").toString(), QString("5.2.50"));
    QVERIFY(catalogRow->isVisible());
    QVERIFY(!localRow->isVisible());

    ui.click(ui.item("localTab"));
    QTRY_VERIFY(ui.controller->isLocalFirmware());
    QVERIFY(!catalogRow->isVisible());
    QVERIFY(localRow->isVisible());
    // The local tab with no file chosen shows an empty target.
    QCOMPARE(target->property("text").toString(), QString());

    // The harness answers the file dialog with this path, and the controller reports 5.4.1 for it.
    ui.fileChoice = QDir(ui.workDir()).filePath("K3_v5.4.1.bin");
    ui.click(ui.item("openLocalButton"));
    QTRY_COMPARE(ui.controller->localFirmwareVersion(), QString("5.4.1"));
    QCOMPARE(target->property("text").toString(), QString("5.4.1"));
    QCOMPARE(ui.item("localVersionText")->property("text").toString(), QString("5.4.1"));

    ui.click(ui.item("otaTab"));
    QTRY_VERIFY(!ui.controller->isLocalFirmware());
    QVERIFY(catalogRow->isVisible());
    // Back on the catalog tab, the target returns to the catalog entry.
    QCOMPARE(target->property("text").toString(), QString("5.2.50"));
}

void tst_Pages::tabsFollowControllerClearingLocalChoice()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    ui.click(ui.item("localTab"));
    QTRY_VERIFY(ui.controller->isLocalFirmware());

    // Another USB device comes and goes: the controller drops the local choice by itself.
    ui.controller->onDeviceConnectedChanged(true, 1234, 5678);
    QVERIFY(!ui.controller->isLocalFirmware());
    QVERIFY(ui.item("otaTab")->property("checked").toBool());
    QVERIFY(!ui.item("localTab")->property("checked").toBool());
    QVERIFY(ui.item("catalogRow")->isVisible());
    QVERIFY(!ui.item("localRow")->isVisible());
}

void tst_Pages::bootModeWritesOnlyRealChanges()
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
    // A change made on the device side moves the list to index 1 but must not write to the
    // adapter.
    device->set_bootMode(1);
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    // Lets any pool-run write finish before counting erases, so a stray write would be seen.
    QThreadPool::globalInstance()->waitForDone();
    // With no erase recorded, nothing was written back.
    QCOMPARE(ui.k3->eraseHistory().size(), 0);

    // The user picks the next entry: the adapter gets exactly that mode, once.
    selectWithKeys(ui, list, 1);
    QCOMPARE(list->property("currentText").toString(), QString("XB360(PC)"));
    QThreadPool::globalInstance()->waitForDone();
    QTRY_VERIFY(!device->busying());
    // A single erase and byte 2 show the chosen mode was written once, with no echo of the earlier
    // device-side change.
    QCOMPARE(ui.k3->eraseHistory().size(), 1);
    QCOMPARE(int(quint8(ui.k3->flash(InfoSector + 0x82, 1).at(0))), 2);
    QCOMPARE(list->property("currentIndex").toInt(), 2);
}

void tst_Pages::firmwareLostMark_data()
{
    QTest::addColumn<quint32>("spoilAt");
    QTest::addColumn<bool>("serialShown");
    QTest::addColumn<bool>("markShown");

    // A spoilAt of 0 spoils nothing. Spoiling InfoSector + 0x40 loses the firmware but keeps the
    // serial. Spoiling HardwareBlock hides the serial, the version row and the mark.
    QTest::newRow("healthy adapter") << 0u << true << false;
    QTest::newRow("firmware missing") << InfoSector + 0x40 << true << true;
    QTest::newRow("adapter answered nothing") << HardwareBlock << false << false;
}

void tst_Pages::firmwareLostMark()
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
    // Waits for the pool-run read, then runs the event loop 50 ms so its queued notifications
    // reach the page.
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
        // Hovering over the mark's centre opens its tool tip, whose content item holds the
        // message.
        QTest::mouseMove(ui.window, ui.centre(mark));
        QObject *tip = ui.object("firmwareLostTip");
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(tip->property("contentItem").value<QObject *>()->property("text").toString(),
                 QString("Firmware lost! Please update firmware!"));
    }
}

void tst_Pages::dataButtonsPointSize_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("pointSize");
    // Russian uses 10 points on the two data buttons. The other languages use 12.
    QTest::newRow("English") << 0 << 12;
    QTest::newRow("Chinese") << 1 << 12;
    QTest::newRow("Japanese") << 2 << 12;
    QTest::newRow("Russian") << 3 << 10;
    QTest::newRow("French") << 4 << 12;
}

void tst_Pages::dataButtonsPointSize()
{
    QFETCH(int, language);
    QFETCH(int, pointSize);
    UiHarness ui;
    QVERIFY(ui.enterK3());
    ui.controller->setCurrentLanguage(language);
    for (const char *name : {"backupButton", "dataRestoreButton"})
        QCOMPARE(ui.item(name)->property("font").value<QFont>().pointSize(), pointSize);
    // Restores language 0.
    ui.controller->setCurrentLanguage(0);
}

void tst_Pages::footerLockedWhileDeviceBusy()
{
    UiHarness::Options options;
    // The held update stops partway, so the footer can be checked while the device is busy.
    options.holdFlashing = true;
    UiHarness ui(options);
    QVERIFY(ui.enterK3());
    QQuickItem *footer = ui.item("footer");
    QQuickItem *back = ui.item("backButton");
    QVERIFY(footer->isEnabled());

    ui.click(ui.item("updateButton"));
    // Waits up to 10 s for the adapter to reach its held point before checking the locked footer.
    QVERIFY(ui.current()->flashing.tryAcquire(1, 10000));
    QTRY_VERIFY(!footer->isEnabled());
    QVERIFY(!back->isEnabled());
    QVERIFY(!ui.item("languageList")->isEnabled());
    QVERIFY(!ui.item("actionColumn")->isEnabled());
    QCOMPARE(ui.item("header")->height(), 242.0);
    // Back is disabled, so the click leaves the index at 1.
    ui.click(back);
    QCOMPARE(ui.controller->currentDeviceIndex(), 1);

    // Lets the held update finish, which enables the footer and the actions again.
    ui.current()->release.release();
    QTRY_VERIFY(footer->isEnabled());
    QVERIFY(ui.item("actionColumn")->isEnabled());
}

void tst_Pages::footerFollowsRealUpdate()
{
    UiHarness::Options options;
    options.simulatedK3 = true;
    options.profile.version = "5.2.44";
    UiHarness ui(options);
    QVERIFY(ui.enterK3());
    BaseDevice *device = ui.controller->currentDevice();
    QQuickItem *footer = ui.item("footer");
    // (footer enabled, device busy) at every change of the footer.
    QList<QPair<bool, bool>> changes;
    // Two changes, disabled while busy and then enabled once busy has cleared, show the footer
    // follows the device's busy state.
    connect(footer, &QQuickItem::enabledChanged, this,
            [&] { changes << qMakePair(footer->isEnabled(), device->busying()); });

    // About a millisecond per report, as over USB, so the page sees the operation run.
    ui.transport->setReportDelayUs(1000);
    ui.click(ui.item("updateButton"));
    // Polls for up to 60 s, because the 1 ms delay per report slows the update.
    QTRY_VERIFY_WITH_TIMEOUT(changes.size() == 2, 60000);
    QCOMPARE(changes, (QList<QPair<bool, bool>>{{false, true}, {true, false}}));
    QCOMPARE(device->version(), QString("5.2.50"));
}

void tst_Pages::backLeavesPageOnlyWhenIndexReturnsToZero()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    QCOMPARE(ui.item("header")->height(), 242.0);
    // QPointer becomes null once the adapter is deleted.
    QPointer<TestAdapter> adapter = ui.current();
    // (stack depth, controller index) whenever the stack changes.
    QList<QPair<int, int>> changes;
    // The string-based connect finds the stack's depthChanged at run time. The recorder is deleted
    // with the stack.
    connect(ui.stack(), SIGNAL(depthChanged()), new DepthRecorder(ui, changes, ui.stack()), SLOT(record()));

    ui.click(ui.item("backButton"));
    // The page went away on the controller's change to index 0, not on the click itself.
    QCOMPARE(changes, (QList<QPair<int, int>>{{1, 0}}));
    QCOMPARE(ui.controller->currentDeviceIndex(), 0);
    QTRY_COMPARE(ui.depth(), 1);
    // The adapter may be deleted after the pop, so the test polls.
    QTRY_VERIFY(!adapter);
    QCOMPARE(ui.item("header")->height(), 128.0);
    QVERIFY(!ui.item("backButton")->isVisible());
}

void tst_Pages::messages_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("timeout");

    // Each row gives the source signal, the expected colour and the timer interval. Messages
    // without a time-out get 3000 ms, except device messages, which get 1000.
    QTest::newRow("controller error") << "controllerError" << "#ff0000" << 30000;
    QTest::newRow("controller info") << "controllerInfo" << "#28a7e1" << 3000;
    QTest::newRow("controller info, default time-out") << "controllerInfoDefault" << "#28a7e1" << 3000;
    QTest::newRow("device error") << "deviceError" << "#ff0000" << 3000;
    QTest::newRow("device message") << "deviceMessage" << "#28a7e1" << 1000;
    // The Global row's colour is upper case and is compared as text.
    QTest::newRow("second instance") << "global" << "#FF0000" << 3000;
}

void tst_Pages::messages()
{
    QFETCH(QString, source);
    QFETCH(QString, colour);
    QFETCH(int, timeout);

    UiHarness ui;
    QVERIFY(ui.enterK3());
    QObject *tip = ui.object("messageTip");
    QObject *timer = ui.object("messageTimer");
    QVERIFY(tip && timer);

    const QString text = QStringLiteral("Hello from %1").arg(source);
    // Emits each source's own signal directly to reach the window's handler.
    if (source == "controllerError")
        emit ui.controller->messageError(text, 30000);
    else if (source == "controllerInfo")
        emit ui.controller->messageInfo(text, 3000);
    else if (source == "controllerInfoDefault")
        emit ui.controller->messageInfo(text);
    else if (source == "deviceError")
        emit ui.current()->error(text);
    else if (source == "deviceMessage")
        emit ui.current()->message(text);
    else
        emit Global::instance()->showMessage(text);

    QTRY_VERIFY(tip->property("visible").toBool());
    // The text is wrapped in a font tag with the source's colour.
    QCOMPARE(tip->property("text").toString(), QStringLiteral("<font color=\"%1\">%2</font>").arg(colour, text));
    QCOMPARE(timer->property("interval").toInt(), timeout);
    QVERIFY(timer->property("running").toBool());

    // A later message replaces the shown one and its time-out.
    emit ui.controller->messageInfo("Next", 5000);
    // A newer message replaces the text and restarts the timer with its own interval.
    QCOMPARE(tip->property("text").toString(), QString("<font color=\"#28a7e1\">Next</font>"));
    QCOMPARE(timer->property("interval").toInt(), 5000);
    // For the Global row, the window keeps exactly the frameless window flags.
    if (source == "global")
        QCOMPARE(ui.window->flags(), Qt::FramelessWindowHint | Qt::Window);
}

void tst_Pages::messageTextIsShownLiterally()
{
    UiHarness ui;
    QObject *tip = ui.object("messageTip");
    // The expected text escapes <, > and &, so the markup shows as typed. The backslash is kept.
    emit ui.controller->messageError("<b>C:\\a&b</b>", 3000);
    QTRY_VERIFY(tip->property("visible").toBool());
    QCOMPARE(tip->property("text").toString(),
             QString("<font color=\"#ff0000\">&lt;b&gt;C:\\a&amp;b&lt;/b&gt;</font>"));
}

void tst_Pages::languageListKeepsOwnNames()
{
    UiHarness ui;
    QQuickItem *list = ui.item("languageList");
    QVERIFY(list);
    // Each language keeps its own name whatever the current language is.
    const QStringList names{"English", "中文", "日本語", "русский", "Français"};
    for (int language = 0; language < 5; ++language) {
        ui.controller->setCurrentLanguage(language);
        QCOMPARE(list->property("currentIndex").toInt(), language);
        QCOMPARE(list->property("displayText").toString(), names.at(language));
        QCOMPARE(list->property("model").toStringList(), names);
    }
    // The user picks a language in the list.
    list->forceActiveFocus();
    // Language 4 is current after the loop, so Up selects 3 and the controller follows.
    QTest::keyClick(ui.window, Qt::Key_Up);
    QCOMPARE(ui.controller->currentLanguage(), 3);
    // Restores language 0.
    ui.controller->setCurrentLanguage(0);
}

void tst_Pages::windowDragsFromEmptyAreas_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("dragArea");

    // Empty spots go to windowDragArea, the footer text to footerDragArea, and the Enter button
    // and language list to neither.
    QTest::newRow("header beside the title") << QPoint(20, 60) << "windowDragArea";
    QTest::newRow("page between its rows") << QPoint(275, 140) << "windowDragArea";
    QTest::newRow("side margin") << QPoint(10, 500) << "windowDragArea";
    QTest::newRow("footer text") << QPoint(275, 691) << "footerDragArea";
    QTest::newRow("Enter button") << QPoint(275, 604) << "";
    QTest::newRow("language list") << QPoint(480, 691) << "";
}

void tst_Pages::windowDragsFromEmptyAreas()
{
    QFETCH(QPoint, point);
    QFETCH(QString, dragArea);
    UiHarness ui;
    // Waits for Enter to be enabled, so the Enter row presses an active button.
    QTRY_VERIFY(ui.item("enterButton")->isEnabled());
    QQuickItem *windowArea = ui.item("windowDragArea");
    QQuickItem *footerArea = ui.item("footerDragArea");

    QTest::mousePress(ui.window, Qt::LeftButton, {}, point);
    // Both areas are sampled while the button is still down.
    const bool windowPressed = windowArea->property("pressed").toBool();
    const bool footerPressed = footerArea->property("pressed").toBool();
    QTest::mouseRelease(ui.window, Qt::LeftButton, {}, point);
    QCOMPARE(windowPressed, dragArea == "windowDragArea");
    QCOMPARE(footerPressed, dragArea == "footerDragArea");
}

QTEST_MAIN(tst_Pages)
#include "tst_pages.moc"
