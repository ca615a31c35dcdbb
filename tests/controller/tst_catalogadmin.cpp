/*
 * Exercises the controller's catalog administration: uploading an image, and editing, removing and
 * reordering entries of index.json in a fake store. Each test builds an AdminPage. It seeds the
 * store or empties it, lets the controller's first sync load the catalog, and only then attaches
 * SignalLogs to the info and error messages, so that loading messages are not recorded. A test
 * calls one or more operations, then wait() drains the worker and the queued deliveries. Only then
 * does it compare the messages, the store's uploads, the controller's kept catalog and the stored
 * document.
 */
#include "ControllerFixture.h"
#include "SignalLog.h"

#include "CatalogEditor.h"
#include "FirmwareCatalog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {
// Each entry gets distinct image bytes, so its checksum (the md5 of these bytes, as the tests
// compute it) picks out that one entry; edit and remove address entries by that checksum.
const QByteArray kK3New("K3 image 5.2.50");
const QByteArray kK3Old("K3 image 5.2.44");
const QByteArray kT8("T8 image 2.0.1");

// K3 holds two entries, newest first, and T8 holds one. X9 holds an entry with only a version, and
// tests expect it to survive every write, so keys outside the model table are carried through.
QJsonObject sampleCatalog()
{
    return QJsonObject{{"K3", QJsonArray{CatalogFixture::entry("K3", "5.2.50", kK3New, "a;b"),
                                         CatalogFixture::entry("K3", "5.2.44", kK3Old, "c")}},
                       {"T8", QJsonArray{CatalogFixture::entry("T8", "2.0.1", kT8, "t")}},
                       {"X9", QJsonArray{QJsonObject{{"version", "1.0"}}}}};
}

// Messages of the operations under test; the catalog sync's own retries (when the store has
// no catalog) may report network errors at any time and are left out.
QStringList texts(const SignalLog &spy)
{
    // The text is compared through translate, so the filter still matches when a translation is
    // installed.
    const QString networkError = QCoreApplication::translate("FirmwareManage", "The network error!");
    QStringList result;
    for (const QList<QVariant> &args : spy.entries()) {
        // Only the first argument, the message text, is looked at; any later arguments are
        // ignored.
        if (args.at(0).toString() != networkError)
            result << args.at(0).toString();
    }
    return result;
}

// Returns one field per entry in array order, with an empty string where an entry lacks it, so an
// order check reads as a plain list of versions.
QStringList column(const QJsonArray &entries, const char *key)
{
    QStringList result;
    for (const QJsonValue &entry : entries)
        result << entry.toObject().value(key).toString();
    return result;
}

// The admin page's view: a controller whose catalog is loaded, spying on its messages.
struct AdminPage : ControllerFixture
{
    // The store must hold (or lack) the catalog before settle(), because the controller's first
    // sync reads it then. The logs are created after settle(), so that sync's messages stay out of
    // them.
    explicit AdminPage(bool catalogInStore = true)
    {
        if (catalogInStore)
            store->setObject("index.json", CatalogFixture::document(sampleCatalog()));
        else
            store->removeObject("index.json");
        settle();
        info = std::make_unique<SignalLog>(controller.get(), &FirmwareManage::messageInfo);
        error = std::make_unique<SignalLog>(controller.get(), &FirmwareManage::messageError);
    }

    // waitForOperations returns once the operations end, but their signals reach the logs queued
    // on this thread; without processEvents the logs would still be empty.
    void wait()
    {
        controller->waitForOperations();
        QCoreApplication::processEvents();
    }

    // kept is the controller's in-memory catalog, while stored re-parses the bytes in the store,
    // so comparing the two shows whether a change reached the store.
    QJsonObject kept() const { return controller->allFirmwareInformation().toJsonObject(); }
    QJsonObject stored() const { return FirmwareCatalog::parse(store->object("index.json")); }

    std::unique_ptr<SignalLog> info;
    std::unique_ptr<SignalLog> error;
};
}

class TestCatalogAdmin : public QObject
{
    Q_OBJECT
private slots:
    // Test mode sends QStandardPaths to test locations, so files the controller writes there stay
    // apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Model 1 is M5, which the sample catalog lacks. The upload stores the image as M5_v1.0.4.bin
    // and adds a first entry under M5 with an empty but present url, the given info, the image's
    // md5 and a timestamp. The timestamp is checked against a window widened by a second at each
    // end, because the format drops milliseconds.
    void uploadPutsEntryFirst()
    {
        AdminPage page;
        const QByteArray image("M5 image 1.0.4");
        const QString file = page.folder() + "/M5_v1.0.4.bin";
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(image);
        out.close();
        page.controller->set_localFirmwareVersion("1.0.4");
        page.controller->set_localFirmwarePath(file);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        page.controller->uploadFirmware(1, "First;Second");
        page.wait();
        QCOMPARE(texts(*page.info), QStringList{"Upload firmware OK!"});
        QCOMPARE(page.store->object("M5_v1.0.4.bin"), image);
        const QJsonObject entry = page.stored().value("M5").toArray().first().toObject();
        QCOMPARE(entry.value("version").toString(), QString("1.0.4"));
        QCOMPARE(entry.value("download").toString(), QString("M5_v1.0.4.bin"));
        QCOMPARE(entry.value("url").toString(), QString(""));
        QVERIFY(entry.contains("url"));
        QCOMPARE(entry.value("info").toString(), QString("First;Second"));
        QCOMPARE(entry.value("checksum").toString(), CatalogFixture::md5(image));
        const QDateTime stamped = QDateTime::fromString(entry.value("datetime").toString(), "yyyy-MM-dd hh:mm:ss");
        QVERIFY(stamped.isValid());
        QVERIFY(stamped >= before && stamped <= QDateTime::currentDateTime().addSecs(1));
        // The kept catalog matches the stored one, X9 is still present, and the stored bytes equal
        // CatalogEditor::serialize of their parsed form with no newline, so the catalog is written
        // compact.
        QCOMPARE(page.kept(), page.stored());
        QVERIFY(page.stored().contains("X9"));
        QCOMPARE(page.store->object("index.json"), CatalogEditor::serialize(page.stored()));
        QVERIFY(!page.store->object("index.json").contains('\n'));
    }

    // Every row expects the upload to be refused with no object sent. The cases are no file, a
    // zero-length file, an empty version, and a version that is not a plain version string.
    void uploadRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("uploads");
        QTest::newRow("no file chosen") << "" << "1.0.4" << "The firmware file is empty!" << QStringList();
        QTest::newRow("empty file") << "empty.bin" << "1.0.4" << "The firmware file is empty!" << QStringList();
        QTest::newRow("no version") << "fw.bin" << "" << "Upload firmware error!" << QStringList();
        QTest::newRow("version names another object") << "fw.bin" << "../index" << "Upload firmware error!"
                                                      << QStringList();
    }

    void uploadRefused()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        QFETCH(QString, message);
        QFETCH(QStringList, uploads);
        AdminPage page;
        // The first row sets no path at all; the empty.bin row opens the file without writing,
        // which leaves it zero-length.
        if (!fileName.isEmpty()) {
            QFile out(page.folder() + "/" + fileName);
            QVERIFY(out.open(QIODevice::WriteOnly));
            if (fileName != "empty.bin")
                out.write("image");
            page.controller->set_localFirmwarePath(out.fileName());
        }
        page.controller->set_localFirmwareVersion(version);
        // Snapshot taken so the test can show that a refused upload leaves the kept catalog as it
        // was.
        const QJsonObject before = page.kept();
        page.controller->uploadFirmware(0, "x");
        page.wait();
        QCOMPARE(texts(*page.error), QStringList{message});
        QCOMPARE(page.store->uploads(), uploads);
        // Only the first sync's catalog download is expected, so a refused upload fetches nothing
        // more.
        QCOMPARE(page.store->downloads(), QStringList{"index.json"});
        QCOMPARE(page.kept(), before);
    }

    // With no catalog in the store the kept catalog is empty. The image is still uploaded, named
    // after K3 (model 0) and 5.3.0, but no index.json is written and the error names the catalog
    // step.
    void uploadWithoutObtainableCatalogWritesNoCatalog()
    {
        AdminPage page(false);
        QCOMPARE(page.kept(), QJsonObject());
        QFile out(page.folder() + "/fw.bin");
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("image");
        out.close();
        page.controller->set_localFirmwarePath(out.fileName());
        page.controller->set_localFirmwareVersion("5.3.0");
        page.controller->uploadFirmware(0, "x");
        page.wait();
        QCOMPARE(texts(*page.error), QStringList{"Upload firmware info error!"});
        QCOMPARE(page.store->uploads(), QStringList{"K3_v5.3.0.bin"});
        QVERIFY(!page.store->hasObject("index.json"));
    }

    // The store refuses index.json, so upload, edit and remove all fail at the catalog step. The
    // messages arrive in call order, the kept catalog is unchanged, and the image uploaded first
    // stays in the store.
    void failedCatalogWriteKeepsOldCatalog()
    {
        AdminPage page;
        page.store->refuseUploads("index.json");
        QFile out(page.folder() + "/fw.bin");
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("image");
        out.close();
        page.controller->set_localFirmwarePath(out.fileName());
        page.controller->set_localFirmwareVersion("5.3.0");
        const QJsonObject before = page.kept();
        page.controller->uploadFirmware(0, "x");
        page.controller->editFirmware(0, CatalogFixture::md5(kK3Old), "edited");
        page.controller->removeFirmware(0, CatalogFixture::md5(kK3Old));
        page.wait();
        QCOMPARE(texts(*page.error), (QStringList{"Upload firmware info error!", "Edit firmware info error!",
                                                  "Remove firmware info error!"}));
        QCOMPARE(page.kept(), before);
        QVERIFY(page.store->hasObject("K3_v5.3.0.bin"));
    }

    // The checksum is passed upper-cased and still finds K3's second entry. Edit sets version and
    // info, renames download from the new version (K3_v5.2.45.bin), keeps the checksum and
    // restamps datetime, and the entry stays at index 1.
    void editFindsEntryInAnyCase()
    {
        AdminPage page;
        page.controller->set_localFirmwareVersion("5.2.45");
        page.controller->editFirmware(0, CatalogFixture::md5(kK3Old).toUpper(), "fixed;notes");
        page.wait();
        QCOMPARE(texts(*page.info), QStringList{"Edit firmware OK!"});
        const QJsonObject entry = page.kept().value("K3").toArray().at(1).toObject();
        QCOMPARE(entry.value("version").toString(), QString("5.2.45"));
        QCOMPARE(entry.value("info").toString(), QString("fixed;notes"));
        QCOMPARE(entry.value("download").toString(), QString("K3_v5.2.45.bin"));
        QCOMPARE(entry.value("checksum").toString(), CatalogFixture::md5(kK3Old));
        QVERIFY(entry.value("datetime").toString() != "2026-01-02 03:04:05");
        QCOMPARE(page.stored(), page.kept());
    }

    // Removing T8's only entry keeps the T8 key with an empty array rather than dropping it, and
    // K3's two entries stay.
    void removeOnlyEntryLeavesEmptyArray()
    {
        AdminPage page;
        page.controller->removeFirmware(2, CatalogFixture::md5(kT8));
        page.wait();
        QCOMPARE(texts(*page.info), QStringList{"Remove firmware OK!"});
        QVERIFY(page.stored().contains("T8"));
        QCOMPARE(page.stored().value("T8").toArray().size(), 0);
        QCOMPARE(page.stored().value("K3").toArray().size(), 2);
    }

    // An entry that is not (or no longer) in the catalog is an error, not a change done.
    void editOrRemoveOfMissingEntryFails_data()
    {
        // The rows cover a checksum found nowhere, a checksum that exists only under another model
        // (T8's image looked up under K3), and model 1, M5, which has no entries in the sample.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("checksum");
        QTest::newRow("edit, unknown checksum") << true << 0 << CatalogFixture::md5("never uploaded");
        QTest::newRow("edit, entry of another model") << true << 0 << CatalogFixture::md5(kT8);
        QTest::newRow("remove, unknown checksum") << false << 0 << CatalogFixture::md5("never uploaded");
        QTest::newRow("remove, model without entries") << false << 1 << CatalogFixture::md5(kK3Old);
    }

    // A miss gives one error and no info message, uploads nothing, and leaves the kept catalog
    // unchanged.
    void editOrRemoveOfMissingEntryFails()
    {
        QFETCH(bool, edit);
        QFETCH(int, device);
        QFETCH(QString, checksum);
        AdminPage page;
        const QJsonObject before = page.kept();
        page.controller->set_localFirmwareVersion("5.2.45");
        if (edit)
            page.controller->editFirmware(device, checksum, "x");
        else
            page.controller->removeFirmware(device, checksum);
        page.wait();
        QCOMPARE(texts(*page.info), QStringList());
        QCOMPARE(texts(*page.error),
                 QStringList{edit ? "Edit firmware info error!" : "Remove firmware info error!"});
        QCOMPARE(page.store->uploads(), QStringList());
        QCOMPARE(page.kept(), before);
    }

    // With no kept catalog, edit and remove end silently, with no message of either kind and no
    // upload. Upload and reorder in the same state report an error.
    void withoutKeptCatalogEditAndRemoveDoNothing()
    {
        AdminPage page(false);
        page.controller->set_localFirmwareVersion("5.2.45");
        page.controller->editFirmware(0, CatalogFixture::md5(kK3Old), "x");
        page.controller->removeFirmware(0, CatalogFixture::md5(kK3Old));
        page.wait();
        QCOMPARE(texts(*page.info), QStringList());
        QCOMPARE(texts(*page.error), QStringList());
        QCOMPARE(page.store->uploads(), QStringList());
    }

    // The list holds checksums in display order across models. Each model's array follows the
    // relative order of its own checksums, so T8 moving ahead of K3 changes nothing. Success
    // reuses the upload-info text, and M5 appears as a key after the write.
    void reorderWithinEachModel()
    {
        AdminPage page;
        // The page's list: T8 dragged above the K3 entries, K3 entries swapped.
        page.controller->sortFirmwareInformation(
            {CatalogFixture::md5(kT8), CatalogFixture::md5(kK3Old), CatalogFixture::md5(kK3New)});
        page.wait();
        QCOMPARE(texts(*page.info), QStringList{"Upload firmware info OK!"});
        const QJsonObject stored = page.stored();
        QCOMPARE(column(stored.value("K3").toArray(), "version"), (QStringList{"5.2.44", "5.2.50"}));
        QCOMPARE(column(stored.value("T8").toArray(), "version"), QStringList{"2.0.1"});
        QVERIFY(stored.contains("M5"));
        QVERIFY(stored.contains("X9"));
        QCOMPARE(page.kept(), stored);
    }

    void reorderPutsUnlistedFirst()
    {
        QJsonObject catalog{{"K3", QJsonArray{CatalogFixture::entry("K3", "1.0.1", "a"),
                                              CatalogFixture::entry("K3", "1.0.2", "b"),
                                              CatalogFixture::entry("K3", "1.0.3", "c")}}};
        // Unlisted entries keep their order and go first, and listed ones follow in list order.
        // Here 1.0.2 is unlisted, then c (1.0.3) and a (1.0.1), which gives 1.0.2, 1.0.3, 1.0.1.
        // Models missing from the object (M5, T8) are added with empty arrays.
        CatalogEditor::reorder(&catalog, {CatalogFixture::md5("c"), CatalogFixture::md5("a")});
        QCOMPARE(column(catalog.value("K3").toArray(), "version"), (QStringList{"1.0.2", "1.0.3", "1.0.1"}));
        QCOMPARE(catalog.value("M5").toArray().size(), 0);
        QCOMPARE(catalog.value("T8").toArray().size(), 0);
    }

    void reorderWithoutCatalogWritesNothing()
    {
        AdminPage page(false);
        // With no catalog kept, even a non-empty list gets an error and no write.
        page.controller->sortFirmwareInformation({"x"});
        page.wait();
        QCOMPARE(texts(*page.error), QStringList{"Upload firmware info error!"});
        QCOMPARE(page.store->uploads(), QStringList());
    }

    // When the write is refused, the kept catalog still takes the new order while the store keeps
    // the old one. Upload, edit and remove, by contrast, leave the kept catalog untouched on a
    // refused write.
    void failedReorderWriteKeepsNewOrder()
    {
        AdminPage page;
        page.store->refuseUploads("index.json");
        page.controller->sortFirmwareInformation({CatalogFixture::md5(kK3Old), CatalogFixture::md5(kK3New)});
        page.wait();
        QCOMPARE(texts(*page.error), QStringList{"Upload firmware info error!"});
        QCOMPARE(column(page.kept().value("K3").toArray(), "version"), (QStringList{"5.2.44", "5.2.50"}));
        QCOMPARE(column(page.stored().value("K3").toArray(), "version"), (QStringList{"5.2.50", "5.2.44"}));
    }

    // The table holds K3, M5 and T8 at 0 to 2, so 3 is one past its end and -1 is below it.
    void modelOutsideTableIgnored_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("past T8") << 3;
        QTest::newRow("negative") << -1;
    }

    // With a model outside the table, all three operations end with no message of either kind and
    // no upload.
    void modelOutsideTableIgnored()
    {
        QFETCH(int, model);
        AdminPage page;
        page.controller->set_localFirmwareVersion("5.2.45");
        page.controller->set_localFirmwarePath(page.folder() + "/configs.ini");
        page.controller->uploadFirmware(model, "x");
        page.controller->editFirmware(model, CatalogFixture::md5(kK3Old), "x");
        page.controller->removeFirmware(model, CatalogFixture::md5(kK3Old));
        page.wait();
        QCOMPARE(texts(*page.info) + texts(*page.error), QStringList());
        QCOMPARE(page.store->uploads(), QStringList());
    }

    // One operation makes busyingChanged fire exactly twice: true as it starts, false once it
    // ends.
    void busyWhileChanging()
    {
        AdminPage page;
        QSignalSpy busy(page.controller.get(), &FirmwareManage::busyingChanged);
        page.controller->removeFirmware(0, CatalogFixture::md5(kK3Old));
        page.wait();
        QCOMPARE(busy.size(), 2);
        QVERIFY(busy.first().at(0).toBool());
        QVERIFY(!busy.last().at(0).toBool());
    }
};

// Creates the application object that the event loop and queued deliveries need, then runs the
// private slots.
QTEST_MAIN(TestCatalogAdmin)
#include "tst_catalogadmin.moc"
