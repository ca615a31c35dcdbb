// The guide page: Enter, product choice and instructions, over the real controller.
#include "UiHarness.h"

#include <QtTest>
#include <QColor>

class tst_GuidePage : public QObject
{
    Q_OBJECT

private slots:
    void enterFollowsControllerBusy();
    void tipsFollowChoiceAndLanguage_data();
    void tipsFollowChoiceAndLanguage();
    void enterWithoutAdapterStaysOnGuide();
    void onlyTheK3TileShows();

private:
    static QColor colour(QObject *object, const char *property) { return object->property(property).value<QColor>(); }
};

void tst_GuidePage::enterFollowsControllerBusy()
{
    UiHarness::Options options;
    options.holdCatalog = true;
    UiHarness ui(options);
    QVERIFY(ui.window);
    QQuickItem *enter = ui.item("enterButton");
    QVERIFY(enter);

    // The first catalog sync is still running: Enter is grey and a click connects nothing.
    QTRY_VERIFY(ui.controller->busying());
    // The page hears of the change through the event loop.
    QTRY_VERIFY(!enter->isEnabled());
    QCOMPARE(colour(enter, "backgroundColor"), QColor("grey"));
    ui.click(enter);
    QTest::qWait(200);
    QVERIFY(ui.adapters.isEmpty());

    ui.store->releaseCatalog();
    QTRY_VERIFY(enter->isEnabled());
    QCOMPARE(colour(enter, "backgroundColor"), QColor("#28a7e1"));
    ui.click(enter);
    QTRY_COMPARE(ui.depth(), 2);
    QCOMPARE(ui.adapters.size(), 1);
}

void tst_GuidePage::tipsFollowChoiceAndLanguage_data()
{
    QTest::addColumn<QString>("tile");
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("instruction");

    QTest::newRow("K3") << "tileK3" << 1
                        << "Connect Quorvex K3 to PC while holding the button.\n"
                           "Release the button until the LED indicator is stable green.";
    QTest::newRow("M5") << "tileM5" << 2
                        << "Connect Quorvex M5 to PC while holding the button\n"
                           "Release the button until the LED indicator is stable green.";
    QTest::newRow("T8") << "tileT8" << 3 << "Connect Quorvex T8 to PC auto into upgrade mode.";
}

void tst_GuidePage::tipsFollowChoiceAndLanguage()
{
    QFETCH(QString, tile);
    QFETCH(int, device);
    QFETCH(QString, instruction);
    UiHarness ui;
    QQuickItem *tips = ui.item("tipsLabel");
    QQuickItem *area = ui.item("productArea");
    const auto expected = [&] { return QCoreApplication::translate("GuideStart", instruction.toUtf8().constData()); };

    // The M5 and T8 tiles are hidden; their click handlers are what a shown tile would run.
    QVERIFY(QMetaObject::invokeMethod(ui.object(tile), "clicked"));
    QCOMPARE(area->property("currentDeviceIndex").toInt(), device);
    QCOMPARE(tips->property("text").toString(), expected());

    // The tips text is assigned by the page, and assigned again in the new language.
    ui.controller->setCurrentLanguage(4);
    QVERIFY(expected() != instruction);
    QCOMPARE(tips->property("text").toString(), expected());
    ui.controller->setCurrentLanguage(0);
    QCOMPARE(tips->property("text").toString(), expected());
}

void tst_GuidePage::enterWithoutAdapterStaysOnGuide()
{
    UiHarness ui;
    QQuickItem *enter = ui.item("enterButton");
    QTRY_VERIFY_WITH_TIMEOUT(enter->isEnabled(), 30000);
    // T8 has no model in the test adapter factory: the controller finds nothing.
    QVERIFY(QMetaObject::invokeMethod(ui.object("tileT8"), "clicked"));
    ui.click(enter);
    QCOMPARE(ui.controller->currentDeviceIndex(), 0);
    QCOMPARE(ui.depth(), 1);
    QObject *tip = ui.object("messageTip");
    QTRY_VERIFY(tip->property("visible").toBool());
    QVERIFY(tip->property("text").toString().startsWith("<font color=\"#ff0000\">"));
}

void tst_GuidePage::onlyTheK3TileShows()
{
    UiHarness ui;
    QQuickItem *k3 = ui.item("tileK3");
    QVERIFY(k3->isVisible());
    QVERIFY(k3->property("checked").toBool());
    QVERIFY(!ui.item("tileM5")->isVisible());
    QVERIFY(!ui.item("tileT8")->isVisible());
    QCOMPARE(QSizeF(k3->width(), k3->height()), QSizeF(148, 136));
    QQuickItem *area = ui.item("productArea");
    QCOMPARE(k3->mapToItem(area, QPointF(74, 68)), QPointF(area->width() / 2, area->height() / 2));
    QCOMPARE(ui.item("guideLabel")->property("text").toString(),
             QCoreApplication::translate("GuideStart", "Quick start guide"));
}

QTEST_MAIN(tst_GuidePage)
#include "tst_guidepage.moc"
