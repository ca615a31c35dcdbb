// Renders the real window in a real (X11) window and checks the pictures against the sizes and
// colours the pages are built to; also walks every language looking for cut or overflowing text.
#include "UiHarness.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QtTest>

class tst_Screenshots : public QObject
{
    Q_OBJECT

public:
    explicit tst_Screenshots(bool hasDisplay) : m_hasDisplay(hasDisplay) {}

private slots:
    void initTestCase();
    void init();
    void firstFrame();
    void guidePage();
    void upgraderCatalogTab();
    void upgraderLocalTab();
    void upgraderDuringUpdate();
    void upgraderFirmwareLost();
    void confirmPopup();
    void versionListOpen();
    void everyLanguageFits_data();
    void everyLanguageFits();
    void adminPage();
    void adminPopup();
    void adminPageFitsEveryLanguage_data() { everyLanguageFits_data(); }
    void adminPageFitsEveryLanguage();

private:
    QImage shoot(UiHarness &ui, const QString &name);
    static bool near(QColor actual, QColor expected, int tolerance = 14);
    static QColor at(const QImage &image, int x, int y) { return image.pixelColor(x, y); }
    // Visible texts whose content does not fit their box, as "objectName/class: text".
    static QStringList overflowingTexts(QQuickItem *root);

    bool m_hasDisplay;
    QDir m_folder;
};

#define QCOMPARE_COLOUR(image, x, y, expected)                                                               \
    QVERIFY2(near(at(image, x, y), QColor(expected)),                                                       \
             qPrintable(QStringLiteral("pixel (%1,%2) is %3, expected %4")                                  \
                            .arg(x).arg(y).arg(at(image, x, y).name(), QColor(expected).name())))

void tst_Screenshots::initTestCase()
{
    // QStringLiteral needs a literal, so QUORVEX_BINARY_DIR must expand to a string literal that
    // the compiler joins with "/screenshots".
    m_folder = QDir(QStringLiteral(QUORVEX_BINARY_DIR "/screenshots"));
    // mkpath(".") creates the folder itself and any missing parents; every PNG written by shoot
    // and firstFrame lands here.
    m_folder.mkpath(".");
    qInfo("Screenshots are written to %s", qPrintable(m_folder.absolutePath()));
}

void tst_Screenshots::init()
{
    // init runs before every test function, so without a display each test is reported as skipped
    // instead of failing on a window that cannot be grabbed.
    if (!m_hasDisplay)
        QSKIP("DISPLAY is not set: screenshots need a real X11 window (run under xvfb-run or scripts/test.sh)");
}

// Brings the window forward, waits for exposure and an idle page stack, grabs it and saves it as
// name.png; a null QImage comes back if the window is not exposed or the stack does not settle in
// time.
QImage tst_Screenshots::shoot(UiHarness &ui, const QString &name)
{
    ui.window->requestActivate();
    // Park the pointer over the footer text so no hover tool tip covers the page.
    QTest::mouseMove(ui.window, QPoint(275, 700));
    // qWaitForWindowExposed gives up after its default timeout, and shoot then returns without
    // saving anything.
    if (!QTest::qWaitForWindowExposed(ui.window))
        return QImage();
    // Let transitions and pending polish finish, then grab what is on screen.
    if (!QTest::qWaitFor([&] { return ui.stackIdle(); }))
        return QImage();
    // A fixed 400 ms pause after the idle check lets frames rendered in that time reach the screen
    // before the grab.
    QTest::qWait(400);
    // Converting to RGB32 drops alpha, so every pixel read compares opaque colours in one format.
    QImage image = ui.window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // With the ratio forced to 1, the saved PNG and the pixel coordinates used by the tests are
    // plain device pixels of the 550 x 720 window.
    image.setDevicePixelRatio(1);
    image.save(m_folder.filePath(name + ".png"));
    return image;
}

bool tst_Screenshots::near(QColor actual, QColor expected, int tolerance)
{
    // Each of red, green and blue must be within tolerance and alpha is ignored; e.g. actual
    // (50,190,250) against #2dbdff (45,189,255) differs by 5, 1 and 5, all within the default 14,
    // so it counts as near.
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QStringList tst_Screenshots::overflowingTexts(QQuickItem *root)
{
    QStringList found;
    // A hidden or fully transparent item is dropped together with its whole subtree, so texts on
    // closed popups or unshown pages are never reported.
    if (!root->isVisible() || root->opacity() <= 0)
        return found;
    // Only items whose class derives from QQuickText are measured; other items are just walked for
    // their children.
    if (root->inherits("QQuickText")) {
        const QString text = root->property("text").toString();
        // The width a text needs is its content plus both paddings; e.g. contentWidth 100 with
        // paddings 6 and 6 needs 112 and is reported in a box narrower than 111.5.
        const qreal width = root->property("contentWidth").toReal() + root->property("leftPadding").toReal()
            + root->property("rightPadding").toReal();
        const qreal height = root->property("contentHeight").toReal() + root->property("topPadding").toReal()
            + root->property("bottomPadding").toReal();
        // truncated catches elided or line-limited text, which can report a content size that fits
        // while still being cut.
        const bool cut = root->property("truncated").toBool();
        // The 0.5 slack here and for the width absorbs rounding of fractional font metrics.
        const bool tooHigh = height > root->height() + 0.5;
        // Empty texts are never reported, whatever their box size.
        if (!text.isEmpty() && (cut || width > root->width() + 0.5 || tooHigh))
            found << QStringLiteral("%1/%2: \"%3\" (%4 x %5 in %6 x %7%8)")
                         .arg(root->objectName(), root->metaObject()->className(), text)
                         .arg(width).arg(height).arg(root->width()).arg(root->height())
                         .arg(cut ? QStringLiteral(", cut") : QString());
    }
    // Recursion follows visual childItems, not QObject children, and appends each subtree's
    // findings in order.
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found << overflowingTexts(child);
    return found;
}

// The first frame shows the window's frame before its pages are built: the header band, the
// white page area and the footer band, nothing half drawn.
void tst_Screenshots::firstFrame()
{
    UiHarness::Options options;
    // With loadWindow off, the harness starts without its window; loadFrame builds it here so
    // frames swapped before ui.ready() turns true can still be caught.
    options.loadWindow = false;
    UiHarness ui(options);
    ui.loadFrame();
    QVERIFY(ui.window);
    QImage shot;
    // The lambda keeps only the first frame swapped while the content is not ready; later frames
    // leave shot untouched.
    connect(ui.window, &QQuickWindow::frameSwapped, this, [&] {
        if (shot.isNull() && !ui.ready())
            shot = ui.window->grabWindow().convertToFormat(QImage::Format_RGB32);
    });
    // QTRY_VERIFY spins the event loop, which is what lets frames render and the frameSwapped
    // lambda run.
    QTRY_VERIFY(ui.ready());
    // If the content was ready before any frame reached the screen, shot stays null and the test
    // fails here.
    QVERIFY2(!shot.isNull(), "no frame came before the content");
    shot.setDevicePixelRatio(1);
    shot.save(m_folder.filePath("first-frame.png"));
    QCOMPARE(shot.size(), QSize(550, 720));

    // x 1 and x 548 sit just inside the left and right edges of the header gradient.
    QCOMPARE_COLOUR(shot, 1, 60, "#2dbdff");
    QCOMPARE_COLOUR(shot, 548, 60, "#0093d5");
    // y 131 is just below the 128-high header and y 661 just above the footer, which starts at 720
    // - 58 = 662; y 664 and 718 lie inside it.
    QCOMPARE_COLOUR(shot, 275, 131, "#ffffff");
    QCOMPARE_COLOUR(shot, 275, 400, "#ffffff");
    QCOMPARE_COLOUR(shot, 275, 661, "#ffffff");
    QCOMPARE_COLOUR(shot, 20, 664, "#f5f5f5");
    QCOMPARE_COLOUR(shot, 275, 718, "#f5f5f5");
}

void tst_Screenshots::guidePage()
{
    UiHarness ui;
    QVERIFY(ui.window);
    // Waiting for enterButton to become enabled is how the test knows the guide page is ready to
    // be shot.
    QTRY_VERIFY(ui.item("enterButton")->isEnabled());
    const QImage shot = shoot(ui, "guide");
    QCOMPARE(shot.size(), QSize(550, 720));

    // Header: 128 high, gradient from #2dbdff (left) to #0093d5 (right).
    QCOMPARE_COLOUR(shot, 1, 60, "#2dbdff");
    QCOMPARE_COLOUR(shot, 548, 60, "#0093d5");
    // y 126 is near the header's lower edge, where no single colour is fixed, so only a strongly
    // blue, low-red pixel is required.
    QVERIFY(at(shot, 275, 126).blue() > 200 && at(shot, 275, 126).red() < 60);
    QCOMPARE_COLOUR(shot, 275, 131, "#ffffff");
    // Product area 152 high from y 224, tile centred with a checked border.
    QCOMPARE_COLOUR(shot, 40, 300, "#f8f8f8");
    QCOMPARE_COLOUR(shot, 40, 374, "#f8f8f8");
    QCOMPARE_COLOUR(shot, 40, 379, "#ffffff");
    // x 202 falls on the tile's checked border.
    QCOMPARE_COLOUR(shot, 202, 300, "#28a7e1");
    // Tips box from y 456 to 564, Enter button from 580 to 628.
    QCOMPARE_COLOUR(shot, 40, 510, "#f8f8f8");
    // y 604 is the middle of the Enter button (580 to 628) and y 632 is just below it.
    QCOMPARE_COLOUR(shot, 50, 604, "#28a7e1");
    QCOMPARE_COLOUR(shot, 50, 632, "#ffffff");
    // Footer 58 high.
    QCOMPARE_COLOUR(shot, 275, 665, "#f5f5f5");
    // y 659 is three rows above the footer's top at 662.
    QCOMPARE_COLOUR(shot, 275, 659, "#ffffff");
}

void tst_Screenshots::upgraderCatalogTab()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    const QImage shot = shoot(ui, "upgrader-catalog");

    // Header grows to 242.
    QVERIFY(at(shot, 40, 238).blue() > 200 && at(shot, 40, 238).red() < 80);
    // y 247 is just below the header, which now ends at 242.
    QCOMPARE_COLOUR(shot, 40, 247, "#ffffff");
    // Tabs from y 278: OTA checked, LOCAL not.
    QCOMPARE_COLOUR(shot, 62, 284, "#28a7e1");
    QCOMPARE_COLOUR(shot, 176, 284, "#e1e1e1");
    // Update (green) from 453, Restore Default (blue) from 517, data buttons from 581.
    QCOMPARE_COLOUR(shot, 48, 477, "#54b761");
    QCOMPARE_COLOUR(shot, 48, 541, "#28a7e1");
    QCOMPARE_COLOUR(shot, 48, 602, "#e5f7ff");
    QCOMPARE_COLOUR(shot, 500, 602, "#e1f1e3");
    QCOMPARE_COLOUR(shot, 48, 630, "#ffffff");
    // The catalog tab is expected to offer 5.2.50 as its target version in the default harness
    // setup.
    QCOMPARE(ui.item("targetVersionLabel")->property("text").toString(), QString("5.2.50"));
}

void tst_Screenshots::upgraderLocalTab()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    ui.click(ui.item("localTab"));
    // fileChoice is in place before openLocalButton is clicked; the controller is then awaited
    // until it reports 5.2.61, the version in the chosen file's name.
    ui.fileChoice = QDir(ui.workDir()).filePath("K3_v5.2.61.bin");
    ui.click(ui.item("openLocalButton"));
    QTRY_COMPARE(ui.controller->localFirmwareVersion(), QString("5.2.61"));
    const QImage shot = shoot(ui, "upgrader-local");

    // The tab colours are the reverse of the catalog test, because LOCAL is now checked.
    QCOMPARE_COLOUR(shot, 62, 284, "#e1e1e1");
    QCOMPARE_COLOUR(shot, 176, 284, "#28a7e1");
    // The folder button sits right of the local frame, inside the configuration column.
    QQuickItem *open = ui.item("openLocalButton");
    const QRectF openRect = open->mapRectToScene(QRectF(0, 0, open->width(), open->height()));
    // 550 - 36 - 18 = 496 is the rightmost x the button may reach, with 0.5 of slack.
    QVERIFY(openRect.right() <= 550 - 36 - 18 + 0.5);
    QCOMPARE(open->height(), 44.0);
    // Every pixel of the button's scene rectangle is scanned; a single pixel within 24 of the
    // green is enough.
    bool greenGlyph = false;
    for (int x = int(openRect.left()); x < int(openRect.right()); ++x)
        for (int y = int(openRect.top()); y < int(openRect.bottom()); ++y)
            greenGlyph |= near(at(shot, x, y), QColor("#54b761"), 24);
    QVERIFY(greenGlyph);
}

void tst_Screenshots::upgraderDuringUpdate()
{
    UiHarness::Options options;
    // With holdFlashing set, the harness's flashing semaphore must be acquired and its release
    // semaphore released by the test, which keeps the update in progress while the picture is
    // taken.
    options.holdFlashing = true;
    UiHarness ui(options);
    QVERIFY(ui.enterK3());
    ui.click(ui.item("updateButton"));
    // Waits up to 10 s for the flashing to start before looking for the progress bar.
    QVERIFY(ui.current()->flashing.tryAcquire(1, 10000));
    QTRY_VERIFY(ui.item("progressBar")->isVisible());
    const QImage shot = shoot(ui, "upgrader-updating");
    // Released only after the shot, so the screenshot shows the page mid-update.
    ui.current()->release.release();

    // Progress 0.45 of a 320-wide white bar, centred.
    QQuickItem *bar = ui.item("progressBar");
    const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    // 320 wide with its centre at 275, half the 550-wide window.
    QCOMPARE(barRect.width(), 320.0);
    QCOMPARE(barRect.center().x(), 275.0);
    const int y = int(barRect.center().y());
    // At progress 0.45 the point 64 px in (0.2 of 320) lies in the filled white part, while 256 px
    // in (0.8) lies in the unfilled part and must differ from white by more than 30 in some
    // channel.
    QCOMPARE_COLOUR(shot, int(barRect.left() + 320 * 0.2), y, "#ffffff");
    QVERIFY(!near(at(shot, int(barRect.left() + 320 * 0.8), y), QColor("#ffffff"), 30));
    QVERIFY(ui.item("busyIndicator")->property("running").toBool());
    QVERIFY(!ui.item("footer")->isEnabled());
    // The locked footer keeps its grey bar; its controls show themselves disabled.
    QCOMPARE_COLOUR(shot, 275, 665, "#f5f5f5");
    QVERIFY(at(shot, 40, 238).blue() > 200);
}

void tst_Screenshots::upgraderFirmwareLost()
{
    UiHarness::Options options;
    // An empty identity version makes the upgrader page show its firmware-lost mark.
    options.identity.version = "";
    UiHarness ui(options);
    QVERIFY(ui.enterK3());
    const QImage shot = shoot(ui, "upgrader-firmware-lost");

    QQuickItem *mark = ui.item("firmwareLostMark");
    QVERIFY(mark->isVisible());
    const QRectF markRect = mark->mapRectToScene(QRectF(0, 0, mark->width(), mark->height()));
    QQuickItem *image = ui.item("deviceImage");
    const QPointF picture = image->mapToScene(QPointF(image->width() / 2, image->height() / 2));
    // The mark's centre must sit exactly 24 px right of and 46 px above the centre of the device
    // picture.
    QCOMPARE(markRect.center() - picture, QPointF(24, -46));
    int red = 0;
    // Counts pixels of the mark within 40 of pure red; more than 20 are needed.
    for (int x = int(markRect.left()); x < int(markRect.right()); ++x)
        for (int y = int(markRect.top()); y < int(markRect.bottom()); ++y)
            red += near(at(shot, x, y), QColor("#ff0000"), 40) ? 1 : 0;
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
}

void tst_Screenshots::confirmPopup()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    ui.click(ui.item("restoreButton"));
    QObject *popup = ui.object("confirmPopup");
    // opened turns true only once the popup has finished opening, so the shot does not catch it
    // mid-transition.
    QTRY_VERIFY(popup->property("opened").toBool());
    const QImage shot = shoot(ui, "confirm-popup");

    // 480 x 128, centred on the window: x 35..515, y 296..424.
    QCOMPARE(popup->property("width").toReal(), 480.0);
    QCOMPARE(popup->property("height").toReal(), 128.0);
    // (60, 330) lies inside the popup, which spans x 35 to 515.
    QCOMPARE_COLOUR(shot, 60, 330, "#ffffff");
    // The window behind is dimmed with the style's light "base low" colour, black at 20 %.
    QCOMPARE_COLOUR(shot, 20, 330, "#cccccc");
    QQuickItem *left = ui.item("popupLeftButton");
    QQuickItem *right = ui.item("popupRightButton");
    // Two buttons of 228 take 456 of the popup's 480.
    QCOMPARE(left->height(), 32.0);
    QCOMPARE(left->width(), 228.0);
    // Each button is sampled 6 px in, at mid-height (16 of 32), to stay clear of its text.
    const QPointF l = left->mapToScene(QPointF(6, 16));
    const QPointF r = right->mapToScene(QPointF(6, 16));
    QCOMPARE_COLOUR(shot, int(l.x()), int(l.y()), "#54b761");
    QCOMPARE_COLOUR(shot, int(r.x()), int(r.y()), "#28a7e1");
    // The left button's bottom edge must not pass the popup's bottom at 424.
    QVERIFY(left->mapToScene(QPointF(0, 32)).y() <= 424);
}

void tst_Screenshots::versionListOpen()
{
    UiHarness ui;
    QVERIFY(ui.enterK3());
    QQuickItem *list = ui.item("versionList");
    ui.click(list);
    // The box's popup property gives its drop-down Popup object.
    QObject *popup = list->property("popup").value<QObject *>();
    QTRY_VERIFY(popup->property("opened").toBool());
    const QImage shot = shoot(ui, "version-list-open");

    // The list drops from the box's lower edge, as wide as the box, framed in blue.
    const QRectF box = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    // The parent of the popup's contentItem is its visual item, whose rectangle covers the whole
    // drop-down including its frame.
    QQuickItem *popupItem = popup->property("contentItem").value<QQuickItem *>()->parentItem();
    const QRectF drop = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
    // The drop overlaps the box by one row, so the two frames share a line.
    QCOMPARE(drop.top(), box.bottom() - 1);
    QCOMPARE(drop.width(), box.width());
    // The middle of the drop's last row is its blue frame.
    QCOMPARE_COLOUR(shot, int(drop.left() + drop.width() / 2), int(drop.bottom() - 1), "#28a7e1");
    // Only the drop-down's own subtree is searched for overflowing text.
    QStringList overflow = overflowingTexts(popupItem);
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));
    int blueText = 0;
    // The 4 px inset keeps the blue frame out of the count, so only blue content inside is
    // counted.
    for (int x = int(drop.left()) + 4; x < int(drop.right()) - 4; ++x)
        for (int y = int(drop.top()) + 4; y < int(drop.bottom()) - 4; ++y)
            blueText += near(at(shot, x, y), QColor("#28a7e1"), 30) ? 1 : 0;
    QVERIFY2(blueText > 30, qPrintable(QString::number(blueText)));
}

void tst_Screenshots::everyLanguageFits_data()
{
    // language is the index given to setCurrentLanguage, with 0 used throughout to go back to
    // English; tag names the saved pictures.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("tag");
    QTest::newRow("English") << 0 << "en";
    QTest::newRow("Chinese") << 1 << "zh";
    QTest::newRow("Japanese") << 2 << "ja";
    QTest::newRow("Russian") << 3 << "ru";
    QTest::newRow("French") << 4 << "fr";
}

void tst_Screenshots::everyLanguageFits()
{
    QFETCH(int, language);
    QFETCH(QString, tag);
    UiHarness ui;
    QVERIFY(ui.window);
    QTRY_VERIFY(ui.item("enterButton")->isEnabled());
    const auto shown = [&](const char *name) { return ui.item(name)->property("text").toString(); };
    // translate gives what the installed translator returns for each QML context, so the shown
    // texts are compared to the live translation.
    const auto translated = [](const char *context, const char *source) {
        return QCoreApplication::translate(context, source);
    };

    // The guide page, visible while the language changes.
    ui.controller->setCurrentLanguage(language);
    QCOMPARE(shown("selectLabel"), translated("GuideStart", "Select product"));
    QVERIFY(shown("selectLabel") != QLatin1String("Select product"));
    QCOMPARE(shown("enterButton"), translated("GuideStart", "Enter"));
    QCOMPARE(shown("tipsLabel"),
             translated("GuideStart", "Connect Quorvex K3 to PC while holding the button.\n"
                                      "Release the button until the LED indicator is stable green."));
    shoot(ui, "guide-" + tag);
    QStringList overflow = overflowingTexts(ui.window->contentItem());
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));

    // The upgrader page, opened in English and switched while visible.
    ui.controller->setCurrentLanguage(0);
    QVERIFY(ui.enterK3());
    ui.controller->setCurrentLanguage(language);
    QCOMPARE(shown("updateButton"), translated("FirmwareUpgrader", "Update Firmware"));
    QCOMPARE(shown("localTab"), translated("FirmwareUpgrader", "LOCAL"));
    QCOMPARE(shown("backupButton"), translated("FirmwareUpgrader", "Data Backup"));
    QCOMPARE(shown("backButton"), translated("Main", "Back"));
    // The serial label is the translated prefix followed by the serial, so only its start is
    // compared.
    QVERIFY(shown("serialLabel").startsWith(translated("FirmwareUpgrader", "SN: ")));
    shoot(ui, "upgrader-" + tag);
    overflow = overflowingTexts(ui.window->contentItem());
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));

    // The popup is opened in both modes; its text is expected to be the same in each, the picture
    // is taken only in restore mode, and overflow is checked in both.
    for (bool restore : {true, false}) {
        QObject *popup = ui.object("confirmPopup");
        popup->setProperty("restoreMode", restore);
        // open is called by name, the way QML would call the popup's method.
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(shown("popupText"), translated("FirmwareUpgrader", "The data will be erased and then restore default!"));
        if (restore)
            shoot(ui, "popup-" + tag);
        overflow = overflowingTexts(ui.window->contentItem());
        QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));
        QMetaObject::invokeMethod(popup, "close");
        // Waiting for visible to turn false lets the exit transition end, so the next pass opens
        // from a closed popup.
        QTRY_VERIFY(!popup->property("visible").toBool());
    }
    ui.controller->setCurrentLanguage(0);
}

namespace {
// A catalog with entries of all three models, one of them selected.
UiHarness::Options adminCatalog()
{
    UiHarness::Options options;
    // Each entry gives a version, a change log text and a model: two for K3 and one each for M5
    // and T8.
    options.catalog = {{"5.2.50", "Faster pairing", "K3"}, {"5.2.44", "First release", "K3"},
                       {"2.1.0", "M5 fixes", "M5"},        {"1.4.2", "T8 pairing", "T8"}};
    return options;
}
}

void tst_Screenshots::adminPage()
{
    UiHarness ui(adminCatalog());
    // openAdminPage returns the page item, or null when it cannot be opened.
    QQuickItem *page = ui.openAdminPage();
    QVERIFY(page);
    // T8 is the catalog's last model, so its section existing is taken as the list being built.
    QTRY_VERIFY(ui.item("section_T8"));
    const QImage shot = shoot(ui, "admin-page");

    // The page: white with rounded corners from 36 below the stack's top, over the blue header.
    QCOMPARE_COLOUR(shot, 275, 45, "#ffffff");
    QVERIFY(at(shot, 20, 45).blue() > 200 && at(shot, 20, 45).red() < 80);
    QVERIFY(at(shot, 37, 37).blue() > 200);
    // First section header at the list's top (page margins 16): green bar 8 wide, grey band.
    QQuickItem *k3 = ui.item("section_K3");
    const QRectF header = k3->mapRectToScene(QRectF(0, 0, k3->width(), k3->height()));
    // Page offset 36 plus margin 16 puts the header at (52, 52); the page is 550 - 72 = 478 wide,
    // so the header is 478 - 32 = 446.
    QCOMPARE(header.topLeft(), QPointF(36 + 16, 36 + 16));
    QCOMPARE(header.width(), 478.0 - 32);
    const int y = int(header.center().y());
    // Three px in is inside the 8-wide green bar; ten px in is past it, on the grey band.
    QCOMPARE_COLOUR(shot, int(header.left()) + 3, y, "#54b761");
    QCOMPARE_COLOUR(shot, int(header.left()) + 10, y, "#f5f5f5");
    QCOMPARE_COLOUR(shot, int(header.right()) - 4, y, "#f5f5f5");
    int greenText = 0;
    // Scans from 16 to 48 px past the header's left edge for green text next to the bar.
    for (int x = int(header.left()) + 16; x < int(header.left()) + 48; ++x)
        for (int yy = int(header.top()); yy < int(header.bottom()); ++yy)
            greenText += near(at(shot, x, yy), QColor("#54b761"), 40) ? 1 : 0;
    QVERIFY2(greenText > 10, qPrintable(QString::number(greenText)));
    // Rows 48 high, 4 apart, with blue version text.
    QQuickItem *row = ui.item("entry_K3_" + CatalogStore::checksumOf(CatalogStore::firmwareBytes("5.2.44")));
    QVERIFY(row);
    QCOMPARE(row->height(), 48.0);
    QCOMPARE(row->width(), header.width());
    QQuickItem *version = row->findChild<QQuickItem *>("entryVersion");
    // Using contentWidth and contentHeight limits the scan to the glyphs, not the label's full
    // box.
    const QRectF versionRect = version->mapRectToScene(QRectF(0, 0, version->property("contentWidth").toReal(), version->property("contentHeight").toReal()));
    int blueText = 0;
    for (int x = int(versionRect.left()); x < int(versionRect.right()); ++x)
        for (int yy = int(versionRect.top()); yy < int(versionRect.bottom()); ++yy)
            blueText += near(at(shot, x, yy), QColor("#28a7e1"), 30) ? 1 : 0;
    QVERIFY2(blueText > 20, qPrintable(QString::number(blueText)));
    // Upload: the page's green footer button, 48 high, down to the stack's bottom (above the footer).
    QQuickItem *upload = ui.item("uploadButton");
    const QRectF uploadRect = upload->mapRectToScene(QRectF(0, 0, upload->width(), upload->height()));
    // x 36, 478 wide like the page, and 48 high ending at 662, where the footer begins.
    QCOMPARE(uploadRect, QRectF(36, 662 - 48, 478, 48));
    // This button's green is a different shade from the #54b761 used by other buttons.
    QCOMPARE_COLOUR(shot, 60, 638, "#3DC24F");
    QCOMPARE_COLOUR(shot, 275, 666, "#f5f5f5");
    QStringList overflow = overflowingTexts(ui.window->contentItem());
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));
}

void tst_Screenshots::adminPopup()
{
    UiHarness ui(adminCatalog());
    QVERIFY(ui.openAdminPage());
    ui.fileChoice = QDir(ui.workDir()).filePath("K3_v5.3.1.bin");
    ui.click(ui.item("uploadButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    ui.click(ui.item("openFirmwareButton"));
    // The path field must show exactly the file given in fileChoice.
    QTRY_COMPARE(ui.item("pathField")->property("text").toString(), ui.fileChoice);
    const QImage shot = shoot(ui, "admin-popup");

    // 480 x 298, centred on the window: x 35..515, y 211..509; the window behind is dimmed
    // with "#666666" at 60 %.
    QCOMPARE(popup->property("width").toReal(), 480.0);
    QCOMPARE(popup->property("height").toReal(), 298.0);
    // (40, 330) is just inside the popup's left edge at 35.
    QCOMPARE_COLOUR(shot, 40, 330, "#ffffff");
    // White dimmed by #666666 at 60 % gives 255 x 0.4 + 102 x 0.6 = 163.2, i.e. #a3a3a3; (20, 600)
    // and (530, 330) both lie outside the popup.
    QCOMPARE_COLOUR(shot, 20, 600, "#a3a3a3");
    QCOMPARE_COLOUR(shot, 530, 330, "#a3a3a3");
    const auto sceneRect = [](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // Version field 120 wide, framed in the list box's blue on white.
    QQuickItem *field = ui.item("versionField");
    const QRectF fieldRect = sceneRect(field);
    QCOMPARE(fieldRect.width(), 120.0);
    // The field's leftmost column is its blue frame, while 3 px inside its right edge is white.
    QCOMPARE_COLOUR(shot, int(fieldRect.left()), int(fieldRect.center().y()), "#28a7e1");
    QCOMPARE_COLOUR(shot, int(fieldRect.right()) - 3, int(fieldRect.center().y()), "#ffffff");
    // The change log box is 120 high.
    QCOMPARE(ui.item("changeLogView")->height(), 120.0);
    // Folder button highlighted in blue.
    const QRectF open = sceneRect(ui.item("openFirmwareButton"));
    QCOMPARE_COLOUR(shot, int(open.left()) + 2, int(open.top()) + 2, "#28a7e1");
    // Cancel (green) and Ok (blue), side by side at the bottom, inside the popup.
    const QRectF cancel = sceneRect(ui.item("cancelButton"));
    const QRectF ok = sceneRect(ui.item("okButton"));
    QCOMPARE(cancel.width(), ok.width());
    QCOMPARE(cancel.top(), ok.top());
    // 509 is the popup's bottom and 35 and 515 its sides, so both buttons must stay within them.
    QVERIFY(ok.bottom() <= 509);
    QVERIFY(cancel.left() >= 35 && ok.right() <= 515);
    QCOMPARE_COLOUR(shot, int(cancel.left()) + 8, int(cancel.center().y()), "#54b761");
    QCOMPARE_COLOUR(shot, int(ok.left()) + 8, int(ok.center().y()), "#28a7e1");
    QStringList overflow = overflowingTexts(ui.window->contentItem());
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));
}

void tst_Screenshots::adminPageFitsEveryLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, tag);
    UiHarness ui(adminCatalog());
    QVERIFY(ui.openAdminPage());
    ui.controller->setCurrentLanguage(language);
    const auto shown = [&](const char *name) { return ui.item(name)->property("text").toString(); };
    // Every admin text is looked up in the FirmwareManage context.
    const auto translated = [](const char *source) { return QCoreApplication::translate("FirmwareManage", source); };
    QCOMPARE(shown("uploadButton"), translated("Upload"));
    shoot(ui, "admin-page-" + tag);
    QStringList overflow = overflowingTexts(ui.window->contentItem());
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));

    // The popup in both modes: upload with a long path, and edit from a row.
    ui.fileChoice = QDir(ui.workDir()).filePath("a-rather-long-folder-name/K3_v5.3.1.bin");
    ui.click(ui.item("uploadButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    ui.click(ui.item("openFirmwareButton"));
    QCOMPARE(shown("deviceLabel"), translated("Device:"));
    QCOMPARE(shown("versionLabel"), translated("Version:"));
    QCOMPARE(shown("pathLabel"), translated("Firmware Path:"));
    QCOMPARE(shown("cancelButton"), translated("Cancel"));
    QCOMPARE(shown("okButton"), translated("Ok"));
    shoot(ui, "admin-popup-" + tag);
    overflow = overflowingTexts(ui.window->contentItem());
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));
    // The labels and fields of the first row stay inside the popup.
    QQuickItem *field = ui.item("versionField");
    // The version field's right edge must stay 12 px inside the popup's right side at 515, with
    // 0.5 of slack.
    QVERIFY(field->mapToScene(QPointF(field->width(), 0)).x() <= 515 - 12 + 0.5);
    QQuickItem *path = ui.item("pathField");
    // Longer translated labels must still leave the path field at least 120 wide.
    QVERIFY2(path->width() >= 120, qPrintable(QString::number(path->width())));

    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(!popup->property("visible").toBool());
    // The T8 row for 1.4.2 is found by the same model and checksum naming; its editButton opens
    // entryPopup in edit mode.
    QQuickItem *row = ui.item("entry_T8_" + CatalogStore::checksumOf(CatalogStore::firmwareBytes("1.4.2")));
    ui.click(row->findChild<QQuickItem *>("editButton"));
    QTRY_VERIFY(popup->property("opened").toBool());
    shoot(ui, "admin-edit-" + tag);
    overflow = overflowingTexts(ui.window->contentItem());
    QVERIFY2(overflow.isEmpty(), qPrintable(overflow.join("\n")));
    QMetaObject::invokeMethod(popup, "close");
    ui.controller->setCurrentLanguage(0);
}

int main(int argc, char *argv[])
{
    // A real window: X11 when there is a display; the offscreen platform cannot be grabbed.
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (hasDisplay)
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The software backend renders Qt Quick on the CPU; it too must be set before the application
    // exists.
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Screenshots test(hasDisplay);
    // QTEST_SET_MAIN_SOURCE_PATH records this file's folder so QFINDTESTDATA can resolve test data
    // relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshots.moc"
