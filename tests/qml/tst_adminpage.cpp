// The maintainer's catalog page over the real controller and a store that keeps what it is
// given: grouping, upload, edit, hold-to-remove, drag to reorder and the popup's rules.
#include "UiHarness.h"

#include <QFile>
#include <QFontMetricsF>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>

// Qt Test runs each private slot as a test function, and each `_data` slot feeds its rows to the
// slot of the same name. Every test builds its own UiHarness from catalogOptions() and opens the
// page again, so no store or page state carries over from one test or data row to the next.
class tst_AdminPage : public QObject
{
    Q_OBJECT

private slots:
    void openedFromHiddenButton();
    void listGroupsModels_data();
    void listGroupsModels();
    void catalogTextsShownLiterally();
    void longListScrollsWithWheel();
    void changeLogTipOnHover();
    void oneRowSelectedAtATime();
    void upload_data();
    void upload();
    void failedUploadKeepsPopup();
    void editEntry();
    void holdToRemove_data();
    void holdToRemove();
    void dragReorders_data();
    void dragReorders();
    void cancelAndOkIgnoredWhileBusy();
    void popupClosesWhenCatalogChanges();
    void versionFieldInput_data();
    void versionFieldInput();

private:
    // Builds the fixture catalog that every test starts from: three K3 entries, two M5 and two T8,
    // seven in all.
    static UiHarness::Options catalogOptions();
    // Opens the page and waits until it shows the seven rows of the fixture catalog.
    static bool openPage(UiHarness &ui)
    {
        // openAdminPage() is tried first, so the wait only happens once a page exists. qWaitFor
        // polls with its default timeout, and the 7 has to match the entry count in
        // catalogOptions().
        return ui.openAdminPage() && QTest::qWaitFor([&] { return shownRows(ui).size() == 7; });
    }
    // row() finds rows by a checksum that this helper recomputes from the version's firmware
    // bytes. It relies on the store having given each fixture entry that same checksum.
    static QString checksum(const QString &version)
    {
        return CatalogStore::checksumOf(CatalogStore::firmwareBytes(version));
    }
    // The rows the list shows, top to bottom, as "<group> V<version>".
    static QStringList shownRows(UiHarness &ui);
    // Looks an entry row up by its object name "entry_<group>_<checksum>", so two versions of one
    // model are never confused.
    static QQuickItem *row(UiHarness &ui, const QString &group, const QString &version);
    static QQuickItem *child(QQuickItem *root, const QString &name) { return UiHarness::itemIn(root, name); }
    // Versions of a model in the stored catalog, in order.
    static QStringList storedVersions(UiHarness &ui, const QString &model);
    // Presses on one row, moves the mouse to another in small steps, then releases there, so the
    // list sees an actual drag rather than a jump.
    static void drag(UiHarness &ui, QQuickItem *from, QQuickItem *to);
    // Types text into the item with the keyboard focus.
    static void type(UiHarness &ui, const QString &text)
    {
        // QChar::toLatin1() turns any character outside Latin-1 into 0, so only Latin-1 text is
        // typed as written; every caller types plain ASCII.
        for (const QChar c : text)
            QTest::keyClick(ui.window, c.toLatin1());
    }
    // A firmware file in the work folder, named the way the controller reads its version from.
    static QString firmwareFile(UiHarness &ui, const QString &name, const QByteArray &content);
};

UiHarness::Options tst_AdminPage::catalogOptions()
{
    UiHarness::Options options;
    // Within K3 the stored order (5.2.50, 5.3.0, 5.2.44) is not version order, which lets tests
    // tell stored order from sorted order. M5 2.0.7 has an empty change log, which
    // changeLogTipOnHover relies on.
    options.catalog = {{"5.2.50", "Faster pairing", "K3"}, {"5.3.0", "New layout", "K3"},
                       {"5.2.44", "First release", "K3"},  {"2.1.0", "M5 fixes", "M5"},
                       {"2.0.7", "", "M5"},                {"1.4.2", "T8 pairing", "T8"},
                       {"1.4.1", "T8 first", "T8"}};
    return options;
}

// Reads what is laid out on screen, not the model. It walks the list's content item and keeps only
// visible "entry_" children, so hidden or spare delegates are not counted.
QStringList tst_AdminPage::shownRows(UiHarness &ui)
{
    QQuickItem *list = ui.item("entryList");
    QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
    QList<QQuickItem *> rows;
    const auto children = content->childItems();
    for (QQuickItem *item : children)
        if (item->objectName().startsWith("entry_") && item->isVisible())
            rows << item;
    // The order of child items is not the visual order, so rows are sorted by their y position to
    // get top to bottom.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList shown;
    for (QQuickItem *item : rows)
        shown << item->objectName().section('_', 1, 1) + " " + child(item, "entryVersion")->property("text").toString();
    return shown;
}

QQuickItem *tst_AdminPage::row(UiHarness &ui, const QString &group, const QString &version)
{
    // Returns whatever ui.item gives for a name it cannot find; holdToRemove and editEntry check
    // the result before using it.
    return ui.item(QStringLiteral("entry_%1_%2").arg(group, checksum(version)));
}

QStringList tst_AdminPage::storedVersions(UiHarness &ui, const QString &model)
{
    QStringList versions;
    // Reads the store, not the page. A model missing from the catalog, or one stored as a
    // non-array, gives an empty array and so an empty list.
    const QJsonArray entries = ui.store->catalog().value(model).toArray();
    for (const QJsonValue &entry : entries)
        versions << entry.toObject().value("version").toString();
    return versions;
}

void tst_AdminPage::drag(UiHarness &ui, QQuickItem *from, QQuickItem *to)
{
    // Grab the row left of its centre, clear of its buttons.
    const QPoint start = from->mapToScene(QPointF(80, from->height() / 2)).toPoint();
    // Both ends use the same x of 80, the point oneRowSelectedAtATime also clicks, so the drag
    // starts and ends in the same grab area of each row.
    const QPoint end = to->mapToScene(QPointF(80, to->height() / 2)).toPoint();
    QTest::mousePress(ui.window, Qt::LeftButton, {}, start);
    // 24 moves with 10 ms waits take about a quarter of a second, which gets past the drag
    // threshold and gives the list the intermediate positions to follow.
    const int steps = 24;
    for (int i = 1; i <= steps; ++i) {
        // When i reaches steps the factor is 1, so the last move lands exactly on end before the
        // release.
        QTest::mouseMove(ui.window, start + (end - start) * i / steps);
        QTest::qWait(10);
    }
    QTest::mouseRelease(ui.window, Qt::LeftButton, {}, end);
}

QString tst_AdminPage::firmwareFile(UiHarness &ui, const QString &name, const QByteArray &content)
{
    const QString path = QDir(ui.workDir()).filePath(name);
    QFile file(path);
    // Fails if the file cannot be opened or the write is short.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// The hidden entry's button pushes the page below the header's top band, down to the
// stack's bottom; Back takes it off again.
void tst_AdminPage::openedFromHiddenButton()
{
    UiHarness ui(catalogOptions());
    QQuickItem *page = ui.openAdminPage();
    QVERIFY(page);
    // The page was opened even though the admin button is not visible, so it is reachable from the
    // hidden entry.
    QVERIFY(!ui.item("adminButton")->isVisible());
    QQuickItem *stack = ui.stack();
    const QRectF inStack = page->mapRectToItem(stack, QRectF(0, 0, page->width(), page->height()));
    // The page's top edge lies 36 units into the stack, while its bottom and width match the stack
    // exactly.
    QCOMPARE(inStack.top(), 36.0);
    QCOMPARE(inStack.bottom(), stack->height());
    QCOMPARE(inStack.width(), stack->width());
    QVERIFY(ui.item("uploadButton")->isVisible());

    QQuickItem *back = ui.item("backButton");
    QVERIFY(back && back->isVisible());
    ui.click(back);
    // Waits for both depth 1 and an idle stack, so the pop transition has finished before checking
    // that the page is gone.
    QTRY_VERIFY(ui.depth() == 1 && ui.stackIdle());
    QVERIFY(!ui.item("adminPage"));
}

void tst_AdminPage::listGroupsModels_data()
{
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("sections");

    // The catalog is given as JSON text with T8 first. QJsonObject keeps its keys sorted, so the
    // expected K3, M5, T8 order is the page following that key order.
    QTest::newRow("models listed K3, M5, T8 whatever the text's order")
        << R"({"T8":[{"version":"3.0.1","checksum":"c"}],"M5":[{"version":"2.0.1","checksum":"b"}],)"
           R"("K3":[{"version":"1.0.2","checksum":"a2"},{"version":"1.0.1","checksum":"a1"}]})"
        << QStringList{"K3 V1.0.2", "K3 V1.0.1", "M5 V2.0.1", "T8 V3.0.1"} << QStringList{"K3", "M5", "T8"};
    // An empty array for K3 yields no rows and no "K3" header.
    QTest::newRow("model without entries has no section")
        << R"({"K3":[],"T8":[{"version":"3.0.1","checksum":"c"}]})" << QStringList{"T8 V3.0.1"}
        << QStringList{"T8"};
    // X9 is not listed. Only K3, M5 and T8 ever appear in the expected rows and headers.
    QTest::newRow("unknown model not listed")
        << R"({"X9":[{"version":"9.9.9","checksum":"x"}],"M5":[{"version":"2.0.1","checksum":"b"}]})"
        << QStringList{"M5 V2.0.1"} << QStringList{"M5"};
    // Numbers, strings, null, arrays and a non-array model value are dropped. An object with a
    // version but no checksum is still shown.
    QTest::newRow("malformed entries skipped")
        << R"({"K3":[1,"text",null,["1.0.0"],{"version":"1.2.3"}],"M5":"oops","T8":{"version":"3.0.0"}})"
        << QStringList{"K3 V1.2.3"} << QStringList{"K3"};
    // An empty object clears every row and header, yet upload stays enabled (checked at the end of
    // the test).
    QTest::newRow("empty catalog") << "{}" << QStringList() << QStringList();
}

// The page lists the catalog grouped by model in the key order, rebuilt on every change.
void tst_AdminPage::listGroupsModels()
{
    QFETCH(QString, catalog);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, sections);

    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    // First the catalog from the store, as the first sync brought it.
    QTRY_COMPARE(shownRows(ui), (QStringList{"K3 V5.2.50", "K3 V5.3.0", "K3 V5.2.44", "M5 V2.1.0", "M5 V2.0.7",
                                             "T8 V1.4.2", "T8 V1.4.1"}));
    QQuickItem *k3Row = row(ui, "K3", "5.3.0");
    // The checksum label shows the stored checksum in upper case.
    QCOMPARE(child(k3Row, "entryChecksum")->property("text").toString(), checksum("5.3.0").toUpper());
    QCOMPARE(child(k3Row, "entryDatetime")->property("text").toString(), QString("2026-01-02 03:04:05"));

    // The catalog is replaced on the controller directly, without going through the store, so this
    // checks that the page rebuilds from the controller's property.
    ui.controller->set_allFirmwareInformation(QJsonDocument::fromJson(catalog.toUtf8()).object());
    QTRY_COMPARE(shownRows(ui), rows);
    // Each section header sits above the rows of its model and below those of the model before.
    QQuickItem *content = ui.item("entryList")->property("contentItem").value<QQuickItem *>();
    QStringList shownSections;
    QList<QQuickItem *> headers;
    for (QQuickItem *item : content->childItems())
        if (item->objectName().startsWith("section_") && item->isVisible())
            headers << item;
    // Headers are ordered by y in the same way as shownRows orders rows.
    std::sort(headers.begin(), headers.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    for (QQuickItem *header : headers)
        shownSections << header->property("text").toString();
    QCOMPARE(shownSections, sections);
    for (QQuickItem *header : headers) {
        const QString group = header->property("text").toString();
        // Checks every visible row of the header's model against that header's y; rows of other
        // models are skipped by the test below.
        for (QQuickItem *item : content->childItems()) {
            if (!item->objectName().startsWith("entry_") || !item->isVisible())
                continue;
            const bool mine = item->objectName().section('_', 1, 1) == group;
            if (mine)
                QVERIFY2(item->y() > header->y(), qPrintable(item->objectName()));
        }
    }
    // Uploading stays possible whatever the catalog holds, including an empty one.
    QVERIFY(ui.item("uploadButton")->isEnabled());
}

// Texts from the store are never taken as markup.
void tst_AdminPage::catalogTextsShownLiterally()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    // The tags in the version must show up as characters in the row text.
    const QString version = "<b>1</b>.<img src=\"http://127.0.0.1:9/x.png\">";
    ui.controller->set_allFirmwareInformation(QJsonObject{
        {"K3", QJsonArray{QJsonObject{{"version", version}, {"checksum", "<i>ab</i>"}, {"datetime", "<u>d</u>"}}}}});
    QTRY_COMPARE(shownRows(ui), QStringList{"K3 V" + version});
    // The row's object name carries the checksum exactly as stored, tags included.
    QQuickItem *shown = ui.item("entry_K3_<i>ab</i>");
    QVERIFY(shown);
    // Markup taken as markup would show "AB" and "d" only, much narrower than the tags.
    for (const auto &[name, text] : {std::pair<const char *, QString>{"entryChecksum", "<I>AB</I>"},
                                     std::pair<const char *, QString>{"entryDatetime", "<u>d</u>"}}) {
        QQuickItem *label = child(shown, name);
        QCOMPARE(label->property("text").toString(), text);
        const QFontMetricsF metrics(label->property("font").value<QFont>());
        // The 0.9 factor leaves room for small rendering differences. Rendered as markup, the
        // width would be far below the advance of the full tagged string.
        QVERIFY2(label->property("contentWidth").toReal() > 0.9 * metrics.horizontalAdvance(text), name);
    }
    // The version label is checked through its text format instead of its width.
    QCOMPARE(child(shown, "entryVersion")->property("textFormat").toInt(), int(Qt::PlainText));
}

// Rows are dragged, not flicked; a catalog longer than the page still scrolls with the wheel.
void tst_AdminPage::longListScrollsWithWheel()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    QJsonArray entries;
    // Thirty entries with checksums "0" to "29" give rows named entry_K3_0 to entry_K3_29.
    for (int i = 0; i < 30; ++i)
        entries.append(QJsonObject{{"version", QStringLiteral("1.0.%1").arg(i)}, {"checksum", QString::number(i)}});
    ui.controller->set_allFirmwareInformation(QJsonObject{{"K3", entries}});
    QQuickItem *list = ui.item("entryList");
    QTRY_VERIFY(ui.item("entry_K3_0"));
    // True only when the last row lies fully inside the list; half a unit of slack is allowed at
    // the bottom edge.
    const auto lastShown = [&] {
        QQuickItem *last = ui.item("entry_K3_29");
        if (!last || !last->isVisible())
            return false;
        const QRectF inList = last->mapRectToItem(list, QRectF(0, 0, last->width(), last->height()));
        return inList.top() >= 0 && inList.bottom() <= list->height() + 0.5;
    };
    // The last row must start out of view, otherwise the wheel would have nothing to prove.
    QVERIFY(!lastShown());
    const QPointF pos = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    // A delta of -120 is one standard wheel notch scrolling down. At most 60 notches are sent, and
    // the loop stops early once the last row is in view.
    for (int i = 0; i < 60 && !lastShown(); ++i) {
        QWheelEvent wheel(pos, ui.window->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The event goes to the window, which delivers it to the list under pos.
        QCoreApplication::sendEvent(ui.window, &wheel);
        QTest::qWait(20);
    }
    // QTRY lets any scrolling animation finish before the final check.
    QTRY_VERIFY(lastShown());
}

// Hovering a row shows that row's own change-log tip with the stored text, and moving to a row
// with an empty change log hides the first tip and never shows the second.
void tst_AdminPage::changeLogTipOnHover()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    QQuickItem *withLog = row(ui, "K3", "5.3.0");
    // The tip is looked up among the row's own children, so each row carries its own tip.
    QObject *tip = withLog->findChild<QObject *>("changeLogTip");
    QVERIFY(tip);
    QVERIFY(!tip->property("visible").toBool());
    QTest::mouseMove(ui.window, ui.centre(withLog));
    QTRY_VERIFY(tip->property("visible").toBool());
    QCOMPARE(tip->property("text").toString(), QString("New layout"));

    QQuickItem *withoutLog = row(ui, "M5", "2.0.7");
    QTest::mouseMove(ui.window, ui.centre(withoutLog));
    // Moving to the other row must hide the first row's tip.
    QTRY_VERIFY(!tip->property("visible").toBool());
    QObject *emptyTip = withoutLog->findChild<QObject *>("changeLogTip");
    QVERIFY(emptyTip);
    // Gives the empty tip 100 ms in which it could appear before checking that it stayed hidden.
    QTest::qWait(100);
    QVERIFY(!emptyTip->property("visible").toBool());
}

// Rows are checked by a click or by their edit button, one at a time across all models; a
// click is not a drag and reorders nothing.
void tst_AdminPage::oneRowSelectedAtATime()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    const auto delegateOf = [&](const QString &group, const QString &version) {
        // The delegate holding the checked and highlighted state is taken as the grandparent of
        // the version label.
        return child(row(ui, group, version), "entryVersion")->parentItem()->parentItem();
    };
    const auto clickRow = [&](const QString &group, const QString &version) {
        QQuickItem *target = row(ui, group, version);
        // Clicks at x 80, the same grab area drag() uses, so the test can show that a click there
        // is not taken as a drag.
        QTest::mouseClick(ui.window, Qt::LeftButton, {}, target->mapToScene(QPointF(80, 24)).toPoint());
    };
    clickRow("K3", "5.3.0");
    QVERIFY(delegateOf("K3", "5.3.0")->property("checked").toBool());
    clickRow("M5", "2.1.0");
    QVERIFY(delegateOf("M5", "2.1.0")->property("checked").toBool());
    QVERIFY(!delegateOf("K3", "5.3.0")->property("checked").toBool());
    // The edit button checks its row too and clears the previous check, just as a plain click
    // does.
    ui.click(child(row(ui, "T8", "1.4.2"), "editButton"));
    QVERIFY(delegateOf("T8", "1.4.2")->property("checked").toBool());
    QVERIFY(!delegateOf("M5", "2.1.0")->property("checked").toBool());
    QVERIFY(delegateOf("T8", "1.4.2")->property("highlighted").toBool());
    // Clicks are no drags: nothing was reordered.
    ui.controller->waitForOperations();
    QVERIFY(ui.store->uploads().isEmpty());
}

void tst_AdminPage::upload_data()
{
    // The number of key presses on the device list: 0, 1 and 2 select K3, M5 and T8, as the test
    // then checks through currentText.
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("typedVersion");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("version");

    // The file is named "..._v7.8.9.bin"; the version field may be changed before Ok.
    QTest::newRow("K3, version from the file name") << 0 << "" << "K3" << "7.8.9";
    // The field starts with "7.8.9". End and Backspace remove the "9", then typing "10" gives
    // "7.8.10".
    QTest::newRow("M5, typed version") << 1 << "7.8.10" << "M5" << "7.8.10";
    QTest::newRow("T8, version from the file name") << 2 << "" << "T8" << "7.8.9";
}

// Ok uploads the chosen file under the chosen model with the typed change log; the
// rebuilt catalog puts the new entry first and closes the popup.
void tst_AdminPage::upload()
{
    QFETCH(int, device);
    QFETCH(QString, typedVersion);
    QFETCH(QString, model);
    QFETCH(QString, version);

    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    // Each model gets different bytes, so the stored object and its checksum can be tied to that
    // upload.
    const QByteArray content = CatalogStore::firmwareBytes("upload " + model);
    // The file name ends in "_v7.8.9.bin", the part from which the version field is filled.
    ui.fileChoice = firmwareFile(ui, "Quorvex_v7.8.9.bin", content);
    QVERIFY(!ui.fileChoice.isEmpty());

    ui.click(ui.item("uploadButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(!popup->property("editMode").toBool());
    QVERIFY(ui.item("pathRow")->isVisible());
    // The harness answers the file choice with ui.fileChoice, and the controller's path, the path
    // field and the version field all follow from it.
    ui.click(ui.item("openFirmwareButton"));
    QCOMPARE(ui.controller->localFirmwarePath(), ui.fileChoice);
    QCOMPARE(ui.item("pathField")->property("text").toString(), ui.fileChoice);
    QCOMPARE(ui.item("versionField")->property("text").toString(), QString("7.8.9"));
    // The field may show only part of the path; its tip shows all of it.
    QObject *pathTip = ui.object("pathTip");
    QVERIFY(!pathTip->property("visible").toBool());
    QTest::mouseMove(ui.window, ui.centre(ui.item("pathField")));
    QTRY_VERIFY(pathTip->property("visible").toBool());
    QCOMPARE(pathTip->property("text").toString(), ui.fileChoice);

    QQuickItem *deviceList = ui.item("deviceList");
    QVERIFY(deviceList->isEnabled());
    ui.pressKeys(deviceList, device);
    QCOMPARE(deviceList->property("currentText").toString(), model);
    if (!typedVersion.isEmpty()) {
        QQuickItem *field = ui.item("versionField");
        // Puts the cursor at the end of the field so the Backspace removes the last digit only.
        ui.pressKeys(field, 1, Qt::Key_End);
        QTest::keyClick(ui.window, Qt::Key_Backspace);
        // Only the last two characters are typed, since the prefix "7.8." is already in the field.
        type(ui, typedVersion.right(2));
        QCOMPARE(ui.controller->localFirmwareVersion(), typedVersion);
    }
    ui.item("changeLogArea")->forceActiveFocus();
    type(ui, "Pairing;Less lag");

    // Only uploads made after this point are compared, so anything stored earlier does not count.
    const int uploadsBefore = ui.store->uploads().size();
    ui.click(ui.item("okButton"));
    QTRY_VERIFY(!popup->property("visible").toBool());
    // The firmware is stored as "<model>_v<version>.bin" ahead of index.json, which is uploaded
    // second and names it.
    QCOMPARE(ui.store->uploads().mid(uploadsBefore),
             (QStringList{QStringLiteral("%1_v%2.bin").arg(model, version), "index.json"}));
    QCOMPARE(ui.store->object(QStringLiteral("%1_v%2.bin").arg(model, version)), content);
    // The new entry is the first element of its model's array.
    const QJsonObject first = ui.store->catalog().value(model).toArray().first().toObject();
    QCOMPARE(first.value("version").toString(), version);
    QCOMPARE(first.value("info").toString(), QString("Pairing;Less lag"));
    QCOMPARE(first.value("checksum").toString(), CatalogStore::checksumOf(content));
    // Only the chosen model gained an entry.
    QCOMPARE(ui.store->catalog().value("K3").toArray().size(), model == "K3" ? 4 : 3);
    QCOMPARE(ui.store->catalog().value("M5").toArray().size(), model == "M5" ? 3 : 2);
    QCOMPARE(ui.store->catalog().value("T8").toArray().size(), model == "T8" ? 3 : 2);

    // Seven fixture rows plus the new entry make 8.
    QTRY_COMPARE(shownRows(ui).size(), 8);
    const QStringList rows = shownRows(ui);
    // Finds the first row of the chosen model; the new version must head that group.
    const int firstOfModel = int(std::find_if(rows.begin(), rows.end(),
                                              [&](const QString &r) { return r.startsWith(model); })
                                 - rows.begin());
    QCOMPARE(rows.at(firstOfModel), model + " V" + version);
}

// A change the store refuses leaves the popup open with what was typed.
void tst_AdminPage::failedUploadKeepsPopup()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    // The version field is filled from the file name, as "6.0.1", which is checked at the end.
    ui.fileChoice = firmwareFile(ui, "K3_v6.0.1.bin", "firmware");
    ui.click(ui.item("uploadButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    ui.click(ui.item("openFirmwareButton"));
    // Sets the change log on the popup directly instead of typing it.
    popup->setProperty("changeLog", "Kept");
    ui.store->refuseUploads(true);
    ui.click(ui.item("okButton"));
    // The refused attempt is still recorded, so this waits until the write has actually been
    // tried.
    QTRY_VERIFY(!ui.store->uploads().isEmpty());
    ui.controller->waitForOperations();
    QTRY_VERIFY(!ui.controller->busying());
    QTRY_VERIFY(ui.object("messageTip") && ui.object("messageTip")->property("visible").toBool());
    // The message checked for the failure carries the colour #ff0000.
    QVERIFY(ui.object("messageTip")->property("text").toString().contains("#ff0000"));
    QVERIFY(popup->property("visible").toBool());
    QCOMPARE(popup->property("changeLog").toString(), QString("Kept"));
    QCOMPARE(ui.item("versionField")->property("text").toString(), QString("6.0.1"));
    // Nothing was added, so the list still shows the seven fixture rows.
    QCOMPARE(shownRows(ui).size(), 7);
}

// Edit fills the popup from the row (model fixed), and Ok rewrites that entry only.
void tst_AdminPage::editEntry()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    // The last T8 row, at index 1 of the stored array, which the checks after Ok use.
    QQuickItem *t8 = row(ui, "T8", "1.4.1");
    QVERIFY(t8);
    ui.click(child(t8, "editButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(popup->property("editMode").toBool());
    QVERIFY(!ui.item("pathRow")->isVisible());
    QQuickItem *deviceList = ui.item("deviceList");
    QCOMPARE(deviceList->property("currentText").toString(), QString("T8"));
    // In edit mode the model list is disabled, so the entry cannot change model.
    QVERIFY(!deviceList->isEnabled());
    QCOMPARE(ui.item("versionField")->property("text").toString(), QString("1.4.1"));
    QCOMPARE(ui.controller->localFirmwareVersion(), QString("1.4.1"));
    QCOMPARE(popup->property("changeLog").toString(), QString("T8 first"));
    // Opening the editor also checks that row.
    QVERIFY(child(t8, "entryVersion")->parentItem()->parentItem()->property("checked").toBool());

    QQuickItem *field = ui.item("versionField");
    ui.pressKeys(field, 1, Qt::Key_End);
    QTest::keyClick(ui.window, Qt::Key_Backspace);
    // "1.4.1" with the last character replaced by 9 becomes "1.4.9".
    QTest::keyClick(ui.window, Qt::Key_9);
    ui.item("changeLogArea")->forceActiveFocus();
    // Ctrl+End puts the cursor after "T8 first", so ";Fixed" is appended to it.
    QTest::keyClick(ui.window, Qt::Key_End, Qt::ControlModifier);
    type(ui, ";Fixed");
    ui.click(ui.item("okButton"));
    QTRY_VERIFY(!popup->property("visible").toBool());

    const QJsonArray entries = ui.store->catalog().value("T8").toArray();
    QCOMPARE(entries.size(), 2);
    // The entry keeps its checksum and its position in the array; only its version and info
    // change.
    QCOMPARE(entries.at(1).toObject().value("checksum").toString(), checksum("1.4.1"));
    QCOMPARE(entries.at(1).toObject().value("version").toString(), QString("1.4.9"));
    QCOMPARE(entries.at(1).toObject().value("info").toString(), QString("T8 first;Fixed"));
    QCOMPARE(entries.at(0).toObject().value("version").toString(), QString("1.4.2"));
    // K3 keeps its order and contents, so no other model was rewritten.
    QCOMPARE(storedVersions(ui, "K3"), (QStringList{"5.2.50", "5.3.0", "5.2.44"}));
    QTRY_COMPARE(shownRows(ui).last(), QString("T8 V1.4.9"));
}

void tst_AdminPage::holdToRemove_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("version");

    QTest::newRow("K3 middle row") << "K3" << "5.3.0";
    QTest::newRow("M5 first row") << "M5" << "2.1.0";
    QTest::newRow("T8 last row") << "T8" << "1.4.1";
}

// The trash button removes only after being held: a shorter press leaves the catalog alone.
void tst_AdminPage::holdToRemove()
{
    QFETCH(QString, group);
    QFETCH(QString, version);

    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    const QStringList before = shownRows(ui);
    QQuickItem *button = child(row(ui, group, version), "removeButton");
    QVERIFY(button);
    // Both presses hit the centre of the remove button.
    const QPoint point = ui.centre(button);

    // Two thirds of the hold, then let go.
    QTest::mousePress(ui.window, Qt::LeftButton, {}, point);
    QTest::qWait(1000);
    QTest::mouseRelease(ui.window, Qt::LeftButton, {}, point);
    // The second wait leaves time for any delayed removal or reset after the release.
    QTest::qWait(1000);
    QVERIFY(ui.store->uploads().isEmpty());
    QCOMPARE(shownRows(ui), before);
    // Releasing early resets the hold progress to zero.
    QCOMPARE(button->property("progress").toReal(), 0.0);

    // Held to the end: that entry goes, the others stay in order.
    QTest::mousePress(ui.window, Qt::LeftButton, {}, point);
    // The removal writes only index.json, no firmware. The button stays held until that write
    // arrives, with a generous 30-second limit.
    QTRY_VERIFY_WITH_TIMEOUT(ui.store->uploads() == QStringList{"index.json"}, 30000);
    QTest::mouseRelease(ui.window, Qt::LeftButton, {}, point);
    QStringList expected = before;
    expected.removeOne(group + " V" + version);
    QTRY_COMPARE(shownRows(ui), expected);
    const QJsonArray stored = ui.store->catalog().value(group).toArray();
    QStringList storedChecksums;
    for (const QJsonValue &entry : stored)
        storedChecksums << entry.toObject().value("checksum").toString();
    QVERIFY(!storedChecksums.contains(checksum(version)));
    // The store loses exactly one entry of the group. For K3, three shown rows become two stored
    // checksums.
    QCOMPARE(storedChecksums.size(), before.filter(group + " ").size() - 1);
}

void tst_AdminPage::dragReorders_data()
{
    QTest::addColumn<QString>("fromGroup");
    QTest::addColumn<QString>("fromVersion");
    QTest::addColumn<QString>("toGroup");
    QTest::addColumn<QString>("toVersion");
    QTest::addColumn<QStringList>("k3");
    QTest::addColumn<QStringList>("m5");

    const QStringList k3{"5.2.50", "5.3.0", "5.2.44"};
    const QStringList m5{"2.1.0", "2.0.7"};
    // Moving the first K3 row onto the last turns 5.2.50, 5.3.0, 5.2.44 into 5.3.0, 5.2.44,
    // 5.2.50.
    QTest::newRow("K3 first row to the last") << "K3" << "5.2.50" << "K3" << "5.2.44"
                                             << QStringList{"5.3.0", "5.2.44", "5.2.50"} << m5;
    QTest::newRow("K3 last row to the first") << "K3" << "5.2.44" << "K3" << "5.2.50"
                                             << QStringList{"5.2.44", "5.2.50", "5.3.0"} << m5;
    QTest::newRow("M5 rows swapped") << "M5" << "2.0.7" << "M5" << "2.1.0" << k3
                                     << QStringList{"2.0.7", "2.1.0"};
    // A row dropped on another model's row stays in place, so both expected lists keep the fixture
    // order.
    QTest::newRow("K3 row onto an M5 row") << "K3" << "5.2.44" << "M5" << "2.1.0" << k3 << m5;
    QTest::newRow("M5 row onto a K3 row") << "M5" << "2.1.0" << "K3" << "5.2.44" << k3 << m5;
}

// A drag moves a row within its model only; the release sends the shown order of all rows.
void tst_AdminPage::dragReorders()
{
    QFETCH(QString, fromGroup);
    QFETCH(QString, fromVersion);
    QFETCH(QString, toGroup);
    QFETCH(QString, toVersion);
    QFETCH(QStringList, k3);
    QFETCH(QStringList, m5);

    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    drag(ui, row(ui, fromGroup, fromVersion), row(ui, toGroup, toVersion));
    // The release always writes the catalog back, moved or not.
    QTRY_VERIFY_WITH_TIMEOUT(ui.store->uploads() == QStringList{"index.json"}, 30000);
    ui.controller->waitForOperations();
    QCOMPARE(storedVersions(ui, "K3"), k3);
    QCOMPARE(storedVersions(ui, "M5"), m5);
    // T8 is never dragged in any row, so its order must stay as it was.
    QCOMPARE(storedVersions(ui, "T8"), (QStringList{"1.4.2", "1.4.1"}));

    // The expected screen order is built from the expected stored order, so page and store must
    // agree.
    QStringList expected;
    for (const QString &v : k3)
        expected << "K3 V" + v;
    for (const QString &v : m5)
        expected << "M5 V" + v;
    expected << "T8 V1.4.2" << "T8 V1.4.1";
    QTRY_COMPARE(shownRows(ui), expected);
}

// While a change runs, Cancel does not close the popup and Ok sends nothing more; the popup
// closes when the changed catalog arrives.
void tst_AdminPage::cancelAndOkIgnoredWhileBusy()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    ui.fileChoice = firmwareFile(ui, "K3_v6.0.2.bin", "firmware 6.0.2");
    ui.click(ui.item("uploadButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    ui.click(ui.item("openFirmwareButton"));

    // Uploads are held in the store, so the controller stays busy until releaseUploads().
    ui.store->holdUploads();
    ui.click(ui.item("okButton"));
    QTRY_VERIFY(ui.controller->busying());
    // The controller is made busy on its worker; the page hears of it through the event loop.
    QTRY_VERIFY(ui.item("adminBusyIndicator")->property("running").toBool());
    ui.click(ui.item("cancelButton"));
    ui.click(ui.item("okButton"));
    // The popup stayed open through Cancel, and the second Ok had no effect, as the upload list
    // below confirms.
    QVERIFY(popup->property("visible").toBool());

    ui.store->releaseUploads();
    QTRY_VERIFY(!popup->property("visible").toBool());
    ui.controller->waitForOperations();
    // Exactly one firmware and one index were stored, so the second Ok sent nothing.
    QCOMPARE(ui.store->uploads(), (QStringList{"K3_v6.0.2.bin", "index.json"}));
    // The new 6.0.2 entry heads K3, ahead of the fixture order.
    QCOMPARE(storedVersions(ui, "K3"), (QStringList{"6.0.2", "5.2.50", "5.3.0", "5.2.44"}));
    QTRY_VERIFY(!ui.item("adminBusyIndicator")->property("running").toBool());

    // Idle again: Cancel closes.
    ui.click(ui.item("uploadButton"));
    QTRY_VERIFY(popup->property("opened").toBool());
    ui.click(ui.item("cancelButton"));
    QTRY_VERIFY(!popup->property("visible").toBool());
}

// A catalog arriving while the editor is open closes the popup, and the list is rebuilt from the
// new catalog.
void tst_AdminPage::popupClosesWhenCatalogChanges()
{
    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    ui.click(child(row(ui, "K3", "5.2.44"), "editButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    // The new catalog has no K3 at all, so the entry being edited no longer exists.
    ui.controller->set_allFirmwareInformation(
        QJsonObject{{"M5", QJsonArray{QJsonObject{{"version", "2.2.2"}, {"checksum", "ff"}}}}});
    QTRY_VERIFY(!popup->property("visible").toBool());
    QTRY_COMPARE(shownRows(ui), QStringList{"M5 V2.2.2"});
}

void tst_AdminPage::versionFieldInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a number alone is kept while typing") << "5" << "5";
    QTest::newRow("three fields") << "5.2.61" << "5.2.61";
    // The letter is dropped and the digits on either side are kept, giving "5.2".
    QTest::newRow("letters refused") << "5.a2" << "5.2";
    // The leading dot is dropped, leaving "5.1".
    QTest::newRow("leading dot refused") << ".5.1" << "5.1";
    QTest::newRow("letter only") << "v" << "";
}

// The version field takes what can still become "n.n[.n...]" and writes it to the controller.
void tst_AdminPage::versionFieldInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    UiHarness ui(catalogOptions());
    QVERIFY(openPage(ui));
    // Setting "9.9" first shows that the popup's field starts from the controller's version, and
    // that clearing it works.
    ui.controller->set_localFirmwareVersion("9.9");
    ui.click(ui.item("uploadButton"));
    QObject *popup = ui.object("entryPopup");
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem *field = ui.item("versionField");
    QCOMPARE(field->property("text").toString(), QString("9.9"));
    field->forceActiveFocus();
    // Ctrl+A then Backspace empties the field before typing.
    QTest::keyClick(ui.window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.window, Qt::Key_Backspace);
    type(ui, typed);
    QCOMPARE(field->property("text").toString(), kept);
    // Each accepted edit is written through to the controller's version.
    QCOMPARE(ui.controller->localFirmwareVersion(), kept);
}

// Creates the application object and runs every private slot of the class. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_AdminPage)
#include "tst_adminpage.moc"
