// The main window: message tool tip, footer lock, Back and the page stack, language list
// and window dragging, over the real controller.
#include "UiHarness.h"

#include <QtTest>

// Notes the stack depth and the controller's device index at each change of the stack.
class DepthRecorder : public QObject
{
    Q_OBJECT
public:
    // Keeps references to the harness and to the caller's list. Both must stay valid for as long
    // as the stack can emit depthChanged. The recorder is parented to the stack, so Qt deletes it
    // with the stack.
    DepthRecorder(UiHarness &ui, QList<QPair<int, int>> &changes, QObject *parent)
        : QObject(parent), m_ui(ui), m_changes(changes) {}
public slots:
    // Reads depth and index at the moment the stack signals. The pair shows the controller's index
    // as it stood when the page left, not after later events.
    void record() { m_changes << qMakePair(m_ui.depth(), m_ui.controller->currentDeviceIndex()); }
private:
    UiHarness &m_ui;
    QList<QPair<int, int>> &m_changes;
};

// Each test builds its own UiHarness. Tests that change the language set it back to 0 before they
// return.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void firstFrameComesBeforeContent();
    void deviceChosenWhileContentIsBuilt();
    void footerLockedWhileDeviceBusy();
    void footerFollowsRealUpdate();
    void backLeavesPageOnlyWhenIndexReturnsToZero();
    void messages_data();
    void messages();
    void messageTextIsShownLiterally();
    void messageClosesAfterItsTimeout();
    void languageListKeepsOwnNames();
    void languageListColoursWhileOpen();
    void windowDragsFromEmptyAreas_data();
    void windowDragsFromEmptyAreas();
};

// The window's first frame shows its frame only; the pages and footer controls follow.
void tst_MainWindow::firstFrameComesBeforeContent()
{
    // With loadWindow off, the harness creates no window, so loadFrame can show the bare frame and
    // the test can watch frames swap before any page exists.
    UiHarness::Options options;
    options.loadWindow = false;
    UiHarness ui(options);
    ui.loadFrame();
    QVERIFY(ui.window);
    // Right after loadFrame the content is still being built, so there is no guide page yet.
    QVERIFY(!ui.ready());
    QVERIFY(!ui.object("guidePage"));
    int frames = 0;
    bool readyAtFirstFrame = true;
    // Counts every swapped frame but samples ready() only on the first, which shows whether
    // content was present in that first frame.
    connect(ui.window, &QQuickWindow::frameSwapped, this, [&] {
        if (frames++ == 0)
            readyAtFirstFrame = ui.ready();
    });
    QTRY_VERIFY(ui.ready());
    QVERIFY(frames > 0);
    // At least one frame was swapped, and it came while not ready. The frame therefore appeared
    // before the content.
    QVERIFY(!readyAtFirstFrame);
    QTRY_VERIFY(ui.item("guidePage") && ui.item("guidePage")->isVisible());
    QVERIFY(ui.item("languageList"));
    QCOMPARE(ui.depth(), 1);
    // The guide page uses the 128-pixel header. The upgrader page uses 242, as the next test
    // checks.
    QCOMPARE(ui.item("header")->height(), 128.0);
}

// An adapter connected before the pages exist gets its page as soon as they are built.
void tst_MainWindow::deviceChosenWhileContentIsBuilt()
{
    UiHarness::Options options;
    options.loadWindow = false;
    UiHarness ui(options);
    ui.loadFrame();
    QVERIFY(!ui.ready());
    // The device is chosen while the pages are still missing. The index changes at once, and the
    // upgrader page is pushed only after the content is ready.
    ui.controller->tryCurrentDeviceIndex(1);
    QCOMPARE(ui.controller->currentDeviceIndex(), 1);
    QTRY_VERIFY(ui.ready());
    QTRY_VERIFY(ui.item("upgraderPage"));
    QCOMPARE(ui.depth(), 2);
    QCOMPARE(ui.item("header")->height(), 242.0);
    QVERIFY(ui.item("backButton")->isVisible());

    // Back undoes both the push and the index: the depth returns to 1 and the index to 0.
    ui.click(ui.item("backButton"));
    QTRY_COMPARE(ui.depth(), 1);
    QCOMPARE(ui.controller->currentDeviceIndex(), 0);
}

void tst_MainWindow::footerLockedWhileDeviceBusy()
{
    UiHarness::Options options;
    // With holdFlashing, the adapter's update stops partway. The test learns of it through the
    // adapter's flashing semaphore and lets it go on through release.
    options.holdFlashing = true;
    UiHarness ui(options);
    QVERIFY(ui.enterK3());
    QQuickItem *footer = ui.item("footer");
    QQuickItem *back = ui.item("backButton");
    QVERIFY(footer->isEnabled());

    ui.click(ui.item("updateButton"));
    // Waits up to 10 s for the update to reach the held point, so the footer checks below run
    // while the device is busy.
    QVERIFY(ui.current()->flashing.tryAcquire(1, 10000));
    QTRY_VERIFY(!footer->isEnabled());
    QVERIFY(!back->isEnabled());
    QVERIFY(!ui.item("languageList")->isEnabled());
    QVERIFY(!ui.item("actionColumn")->isEnabled());
    QCOMPARE(ui.item("header")->height(), 242.0);
    // Back is disabled, so the click changes nothing and the index stays 1.
    ui.click(back);
    QCOMPARE(ui.controller->currentDeviceIndex(), 1);

    // Lets the held update finish. The footer and action column then enable again once the device
    // stops being busy.
    ui.current()->release.release();
    QTRY_VERIFY(footer->isEnabled());
    QVERIFY(ui.item("actionColumn")->isEnabled());
}

void tst_MainWindow::footerFollowsRealUpdate()
{
    UiHarness::Options options;
    options.simulatedK3 = true;
    // The simulated K3 starts at 5.2.44. The update in this test ends at 5.2.50, as checked at the
    // end.
    options.profile.version = "5.2.44";
    UiHarness ui(options);
    QVERIFY(ui.enterK3());
    BaseDevice *device = ui.controller->currentDevice();
    QQuickItem *footer = ui.item("footer");
    // (footer enabled, device busy) at every change of the footer.
    QList<QPair<bool, bool>> changes;
    // Records (enabled, busy) on each footer change. The expected pairs show the footer disables
    // only while busy and re-enables only after busy has cleared.
    connect(footer, &QQuickItem::enabledChanged, this,
            [&] { changes << qMakePair(footer->isEnabled(), device->busying()); });

    // About a millisecond per report, as over USB, so the page sees the operation run.
    ui.transport->setReportDelayUs(1000);
    ui.click(ui.item("updateButton"));
    // Up to 60 s, because the 1 ms report delay makes the whole update slow.
    QTRY_VERIFY_WITH_TIMEOUT(changes.size() == 2, 60000);
    QCOMPARE(changes, (QList<QPair<bool, bool>>{{false, true}, {true, false}}));
    QCOMPARE(device->version(), QString("5.2.50"));
}

void tst_MainWindow::backLeavesPageOnlyWhenIndexReturnsToZero()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    QCOMPARE(ui.item("header")->height(), 242.0);
    // QPointer becomes null once the adapter is deleted, which lets the test see the adapter
    // destroyed after leaving the page.
    QPointer<TestAdapter> adapter = ui.current();
    // (stack depth, controller index) whenever the stack changes.
    QList<QPair<int, int>> changes;
    // The string-based connect resolves depthChanged on the stack object at run time. The recorder
    // is parented to the stack, so it lives as long as the stack.
    connect(ui.stack(), SIGNAL(depthChanged()), new DepthRecorder(ui, changes, ui.stack()), SLOT(record()));

    ui.click(ui.item("backButton"));
    // The page went away on the controller's change to index 0, not on the click itself.
    QCOMPARE(changes, (QList<QPair<int, int>>{{1, 0}}));
    QCOMPARE(ui.controller->currentDeviceIndex(), 0);
    QTRY_COMPARE(ui.depth(), 1);
    // The adapter may be deleted later than the pop, so the test polls until the pointer clears.
    QTRY_VERIFY(!adapter);
    QCOMPARE(ui.item("header")->height(), 128.0);
    QVERIFY(!ui.item("backButton")->isVisible());
}

void tst_MainWindow::messages_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("timeout");

    // Each row gives the signal to emit, the colour the tip must wrap the text in and the timer
    // interval it must set. The info row without a time-out still gives 3000 ms.
    QTest::newRow("controller error") << "controllerError" << "#ff0000" << 30000;
    QTest::newRow("controller info") << "controllerInfo" << "#28a7e1" << 3000;
    QTest::newRow("controller info, default time-out") << "controllerInfoDefault" << "#28a7e1" << 3000;
    QTest::newRow("device error") << "deviceError" << "#ff0000" << 3000;
    QTest::newRow("device message") << "deviceMessage" << "#28a7e1" << 1000;
    // The second-instance message, sent through Global, expects the colour spelled in upper case,
    // since the text is compared as a string.
    QTest::newRow("second instance") << "global" << "#FF0000" << 3000;
}

void tst_MainWindow::messages()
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
    // Emits the signals directly on the controller, the current adapter or Global, as their own
    // code would, to reach the window's handlers.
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
    // The tip shows the text inside a font tag coloured per source, for example "<font
    // color="#ff0000">Hello from controllerError</font>".
    QCOMPARE(tip->property("text").toString(), QStringLiteral("<font color=\"%1\">%2</font>").arg(colour, text));
    QCOMPARE(timer->property("interval").toInt(), timeout);
    QVERIFY(timer->property("running").toBool());

    // A later message replaces the shown one and its time-out.
    emit ui.controller->messageInfo("Next", 5000);
    // The newer message replaces both the text and the timer interval, whatever source the first
    // one came from.
    QCOMPARE(tip->property("text").toString(), QString("<font color=\"#28a7e1\">Next</font>"));
    QCOMPARE(timer->property("interval").toInt(), 5000);
    // After a Global message, the window still has exactly the frameless window flags.
    if (source == "global")
        QCOMPARE(ui.window->flags(), Qt::FramelessWindowHint | Qt::Window);
}

void tst_MainWindow::messageTextIsShownLiterally()
{
    UiHarness ui;
    // The message holds markup, an ampersand and a backslash. The expected tip escapes <, > and &
    // but keeps the backslash, so the text shows as typed.
    emit ui.controller->messageError("<b>C:\\a&b</b>", 3000);
    QObject *tip = ui.object("messageTip");
    QVERIFY(tip);
    QTRY_VERIFY(tip->property("visible").toBool());
    QCOMPARE(tip->property("text").toString(),
             QString("<font color=\"#ff0000\">&lt;b&gt;C:\\a&amp;b&lt;/b&gt;</font>"));
}

void tst_MainWindow::languageListKeepsOwnNames()
{
    UiHarness ui;
    QQuickItem *list = ui.item("languageList");
    QVERIFY(list);
    // Each language is named in its own script, and the model keeps these names whatever the
    // current language is.
    const QStringList names{"English", "中文", "日本語", "русский", "Français"};
    for (int language = 0; language < 5; ++language) {
        ui.controller->setCurrentLanguage(language);
        QCOMPARE(list->property("currentIndex").toInt(), language);
        QCOMPARE(list->property("displayText").toString(), names.at(language));
        QCOMPARE(list->property("model").toStringList(), names);
    }
    // The user picks a language in the list.
    list->forceActiveFocus();
    // The loop left language 4 selected, so one Up key moves the list to 3 and the controller
    // follows.
    QTest::keyClick(ui.window, Qt::Key_Up);
    QCOMPARE(ui.controller->currentLanguage(), 3);
    // Restores language 0.
    ui.controller->setCurrentLanguage(0);
}

void tst_MainWindow::windowDragsFromEmptyAreas_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("dragArea");

    // Points are in window coordinates. Empty spots reach windowDragArea, the footer text reaches
    // footerDragArea, and controls take the press themselves, so neither area sees it.
    QTest::newRow("header beside the title") << QPoint(20, 60) << "windowDragArea";
    QTest::newRow("page between its rows") << QPoint(275, 140) << "windowDragArea";
    QTest::newRow("side margin") << QPoint(10, 500) << "windowDragArea";
    QTest::newRow("footer text") << QPoint(275, 691) << "footerDragArea";
    QTest::newRow("Enter button") << QPoint(275, 604) << "";
    QTest::newRow("language list") << QPoint(480, 691) << "";
}

void tst_MainWindow::windowDragsFromEmptyAreas()
{
    QFETCH(QPoint, point);
    QFETCH(QString, dragArea);
    UiHarness ui;
    // Waits until the catalog sync has ended and Enter is enabled, so the Enter-button row presses
    // an active button.
    QTRY_VERIFY(ui.item("enterButton")->isEnabled());
    QQuickItem *windowArea = ui.item("windowDragArea");
    QQuickItem *footerArea = ui.item("footerDragArea");

    QTest::mousePress(ui.window, Qt::LeftButton, {}, point);
    // Pressed is read between press and release, while the area would still hold the press.
    const bool windowPressed = windowArea->property("pressed").toBool();
    const bool footerPressed = footerArea->property("pressed").toBool();
    QTest::mouseRelease(ui.window, Qt::LeftButton, {}, point);
    QCOMPARE(windowPressed, dragArea == "windowDragArea");
    QCOMPARE(footerPressed, dragArea == "footerDragArea");
}

void tst_MainWindow::messageClosesAfterItsTimeout()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    // A long error outlives the time a short message would have had.
    emit ui.controller->messageError("Configuration broken", 30000);
    QObject *tip = ui.object("messageTip");
    // 1.5 s is longer than the 1000 ms a device message gets, yet the 30 s error stays shown.
    QTest::qWait(1500);
    QVERIFY(tip->property("visible").toBool());

    // A device message replaces it and goes away by itself after its second.
    emit ui.controller->currentDevice()->message("Update OK!");
    QVERIFY(tip->property("text").toString().contains("Update OK!"));
    // The device message brought its own 1000 ms time-out, so the tip closes well before this 30 s
    // bound.
    QTRY_VERIFY_WITH_TIMEOUT(!tip->property("visible").toBool(), 30000);
}

void tst_MainWindow::languageListColoursWhileOpen()
{
    UiHarness ui;
    QQuickItem *list = ui.item("languageList");
    // Closed, the list shows blue text on white. Open, the colours swap.
    const auto colour = [&](const char *property) { return list->property(property).value<QColor>(); };
    QCOMPARE(colour("color"), QColor("#28a7e1"));
    QCOMPARE(colour("backgroundColor"), QColor("#ffffff"));

    ui.click(list);
    QObject *popup = list->property("popup").value<QObject *>();
    QTRY_VERIFY(popup->property("opened").toBool());
    QCOMPARE(colour("color"), QColor("#ffffff"));
    QCOMPARE(colour("backgroundColor"), QColor("#28a7e1"));

    // Escape closes the popup without picking an entry, so the language stays 0 and the colours
    // return.
    QTest::keyClick(ui.window, Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    QCOMPARE(colour("color"), QColor("#28a7e1"));
    QCOMPARE(ui.controller->currentLanguage(), 0);
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
