/*
 * Checks how the controller fetches and keeps the firmware catalog from the fake store. This
 * covers the version list shown on entering a page, reuse of the kept catalog, the case of no
 * region chosen, and retries while the store is unreachable. ControllerFixture supplies the
 * controller and store: settle() lets the first sync run, and enter(n) opens page n.
 * waitForOperations followed by processEvents drains work and queued signals before each check.
 * Retry tests wait on real timers through QTRY macros, so they take seconds.
 */
#include "ControllerFixture.h"
#include "SignalLog.h"

#include <QSignalSpy>
#include <QStandardPaths>

namespace {
QStringList versions(const QVariant &list)
{
    QStringList result;
    for (const QJsonValue &entry : list.toJsonArray())
        result << entry.toObject().value("version").toString();
    return result;
}

// Counts the entries whose first argument equals value; QVariant compares by value, so this serves
// bool busy flags and message strings alike.
int count(const QList<QList<QVariant>> &spy, const QVariant &value)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0) == value;
    return n;
}

QString networkError()
{
    return QCoreApplication::translate("FirmwareManage", "The network error!");
}

QByteArray sampleCatalog()
{
    // K3's first info has an empty item between separators. X9 lies outside the model table, so it
    // stays in the kept catalog but is never shown on a page.
    return CatalogFixture::document(QJsonObject{
        {"K3", QJsonArray{CatalogFixture::entry("K3", "5.2.50", "new", "Faster pairing;;Fixed rumble"),
                          CatalogFixture::entry("K3", "5.2.44", "old", "First release")}},
        {"M5", QJsonArray{CatalogFixture::entry("M5", "1.0.3", "m5")}},
        {"X9", QJsonArray{CatalogFixture::entry("X9", "9.9.9", "x9")}}});
}
}

class TestCatalogSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Before any page is entered, the controller holds the whole catalog (X9 included) but is not
    // synced. Entering page 1 lists K3's versions in catalog order and resets firmwareIndex from 1
    // to 0. Each ';' in the info becomes a line break, so "Faster pairing;;Fixed rumble" shows as
    // two lines with a blank one between.
    void versionListInCatalogOrder()
    {
        ControllerFixture fixture;
        fixture.store->setObject("index.json", sampleCatalog());
        fixture.settle();
        QVERIFY(!fixture.controller->synced());
        QVERIFY(fixture.controller->allFirmwareInformation().toJsonObject().contains("X9"));
        fixture.controller->set_firmwareIndex(1);

        QVERIFY(fixture.enter(1));
        QCOMPARE(versions(fixture.controller->firmwareInformation()), (QStringList{"5.2.50", "5.2.44"}));
        QCOMPARE(fixture.controller->firmwareIndex(), 0);
        QCOMPARE(fixture.controller->currentfirmwareInfo(), QString("Faster pairing\n\nFixed rumble"));
        QVERIFY(fixture.controller->synced());
        QVERIFY(!fixture.controller->busying());
    }

    // Reconnecting to page 1 and then entering page 2 (M5) both reuse the catalog fetched once, so
    // index.json is downloaded a single time.
    void enteringAgainUsesKeptCatalog()
    {
        ControllerFixture fixture;
        fixture.store->setObject("index.json", sampleCatalog());
        fixture.settle();
        QVERIFY(fixture.enter(1));
        fixture.controller->disconectCurrentDevice();
        QVERIFY(fixture.enter(1));
        QVERIFY(fixture.enter(2));
        QCOMPARE(versions(fixture.controller->firmwareInformation()), QStringList{"1.0.3"});
        QCOMPARE(fixture.store->downloadCount("index.json"), 1);
    }

    // T8 is absent from this catalog, so page 3 shows an empty list, resets the index to 0 and
    // counts as synced. The info text is not cleared; it keeps the value from K3's second entry.
    void modelMissingFromCatalog()
    {
        ControllerFixture fixture;
        fixture.store->setObject("index.json", sampleCatalog());
        fixture.settle();
        QVERIFY(fixture.enter(1));
        fixture.controller->set_firmwareIndex(1);
        QCoreApplication::processEvents();
        const QString infoBefore = fixture.controller->currentfirmwareInfo();

        QVERIFY(fixture.enter(3));
        QCOMPARE(fixture.controller->firmwareInformation().toJsonArray().size(), 0);
        QCOMPARE(fixture.controller->firmwareIndex(), 0);
        QVERIFY(fixture.controller->synced());
        QCOMPARE(fixture.controller->currentfirmwareInfo(), infoBefore);
    }

    // storeIndex -1 means no region is chosen yet: settle() downloads nothing, the controller is
    // not busy, and the page opens empty and unsynced.
    void noRegionChosenYet()
    {
        ControllerFixture::Options options;
        options.storeIndex = -1;
        ControllerFixture fixture(options);
        fixture.store->setObject("index.json", sampleCatalog());
        fixture.settle();
        QCOMPARE(fixture.store->downloads(), QStringList());
        QVERIFY(!fixture.controller->busying());
        QVERIFY(fixture.enter(1));
        QVERIFY(!fixture.controller->synced());
        QCOMPARE(fixture.controller->firmwareInformation().toJsonArray().size(), 0);

        // The store's first region choice starts the sync that fills the page.
        fixture.store->setIndex(0);
        // The signal is emitted by hand after setIndex. The first processEvents delivers it and
        // starts the sync, and the second delivers the sync's queued results.
        emit fixture.store->currentIndexChanged(0);
        QCoreApplication::processEvents();
        fixture.controller->waitForOperations();
        QCoreApplication::processEvents();
        QCOMPARE(versions(fixture.controller->firmwareInformation()), (QStringList{"5.2.50", "5.2.44"}));
        QCOMPARE(fixture.store->downloadCount("index.json"), 1);
    }

    // The first sync fails against the unreachable store, yet the page counts as synced with an
    // empty list.
    void unreachableStoreRetriesUntilBack()
    {
        ControllerFixture fixture;
        fixture.store->setObject("index.json", sampleCatalog());
        fixture.store->setReachable(false);
        SignalLog error(fixture.controller.get(), &FirmwareManage::messageError);
        fixture.settle();
        QVERIFY(fixture.enter(1));
        QCOMPARE(fixture.controller->firmwareInformation().toJsonArray().size(), 0);
        QVERIFY(fixture.controller->synced());

        // The retry runs by itself, with the message and a new region measurement each time.
        const int failuresSoFar = fixture.store->downloadCount("index.json");
        // Waits for at least one more download attempt made by the retry timer alone.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.store->downloadCount("index.json") > failuresSoFar, 20000);
        fixture.controller->waitForOperations();
        QCoreApplication::processEvents();
        // Each failed download gives one network error and one ping, so these counts match the
        // download count. Every error carries 3000 as its second argument.
        QCOMPARE(count(error.entries(), networkError()), fixture.store->downloadCount("index.json"));
        QCOMPARE(fixture.store->pings(), fixture.store->downloadCount("index.json"));
        for (const QList<QVariant> &args : error.entries())
            QCOMPARE(args.at(1).toInt(), 3000);

        // Once the store is reachable, a later retry fills the list with no further call from the
        // test.
        fixture.store->setReachable(true);
        QTRY_COMPARE_WITH_TIMEOUT(versions(fixture.controller->firmwareInformation()),
                                  (QStringList{"5.2.50", "5.2.44"}), 20000);
    }

    // However many failed syncs asked for a retry, one retry follows.
    void failedSyncsShareOneRetry()
    {
        // The first sync plus four region-change signals make five failed downloads. After the
        // store returns, exactly one busy=true follows, so the pending retries merged into one
        // sync. The four-second wait gives any extra retry time to show up before counting.
        ControllerFixture fixture;
        fixture.store->setObject("index.json", sampleCatalog());
        fixture.store->setReachable(false);
        fixture.settle();
        for (int i = 0; i < 4; ++i)
            emit fixture.store->currentIndexChanged(0);
        QCoreApplication::processEvents();
        fixture.controller->waitForOperations();
        QCOMPARE(fixture.store->downloadCount("index.json"), 5);

        fixture.store->setReachable(true);
        SignalLog busy(fixture.controller.get(), &FirmwareManage::busyingChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.controller->allFirmwareInformation().toJsonObject().isEmpty(), 20000);
        QTest::qWait(4000);
        fixture.controller->waitForOperations();
        QCoreApplication::processEvents();
        QCOMPARE(count(busy.entries(), true), 1);
    }

    void regionChangeStartsSync()
    {
        ControllerFixture fixture;
        fixture.store->setObject("index.json", sampleCatalog());
        fixture.store->setReachable(false);
        // setIndexAfterPing(1) makes the store switch to region 1 when pinged, so the failed first
        // sync's ping itself changes the region.
        fixture.store->setIndexAfterPing(1);
        fixture.settle();
        // The failed first sync pinged, the region changed, and that change synced again at
        // once, without waiting for the retry timer.
        fixture.controller->waitForOperations();
        QVERIFY(fixture.store->downloadCount("index.json") >= 2);
        QCOMPARE(fixture.store->currentIndex(), 1);
    }
};

QTEST_MAIN(TestCatalogSync)
#include "tst_catalogsync.moc"
