/*
 * Checks the static helpers that turn the firmware index into usable data. Device numbers map to
 * model keys, and downloaded bytes parse into an object from which a model's entries and their
 * change logs are read. Version strings, file names and checksums are vetted before they may form
 * cache paths or check downloads. Each case is a single call compared with its expected value.
 */
#include "FirmwareCatalog.h"

#include <QTest>

class TestFirmwareCatalog : public QObject
{
    Q_OBJECT
private slots:
    void modelKey_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("key");
        QTest::newRow("K3") << 1 << "K3";
        QTest::newRow("M5") << 2 << "M5";
        QTest::newRow("T8") << 3 << "T8";
        // Only devices 1 to 3 have a key; 0 and anything outside that range give an empty key.
        QTest::newRow("guide") << 0 << "";
        QTest::newRow("past T8") << 4 << "";
        QTest::newRow("negative") << -7 << "";
    }

    void modelKey()
    {
        QFETCH(int, device);
        QFETCH(QString, key);
        QCOMPARE(FirmwareCatalog::modelKey(device), key);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("object") << QByteArray("{\"K3\":[],\"T8\":[]}") << QStringList{"K3", "T8"};
        // Any input that is not a complete JSON object parses to an empty object, including empty
        // bytes and an XML error page.
        QTest::newRow("empty bytes") << QByteArray() << QStringList();
        QTest::newRow("array") << QByteArray("[1,2]") << QStringList();
        QTest::newRow("not json") << QByteArray("<Error><Code>NoSuchKey</Code></Error>") << QStringList();
        QTest::newRow("truncated") << QByteArray("{\"K3\":[{\"version\":\"5.2") << QStringList();
    }

    void parse()
    {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, keys);
        QCOMPARE(FirmwareCatalog::parse(document).keys(), keys);
    }

    void entries_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("count");
        QTest::newRow("K3 listed") << 1 << 2;
        // A model's value counts only when it is an array. An object under the key, a missing key
        // or device 0 all give no entries, and the extra key X9 is never reached.
        QTest::newRow("M5 not an array") << 2 << 0;
        QTest::newRow("T8 missing") << 3 << 0;
        QTest::newRow("no model") << 0 << 0;
    }

    void entries()
    {
        QFETCH(int, device);
        QFETCH(int, count);
        const QJsonObject catalog = FirmwareCatalog::parse("{\"K3\":[{},{}],\"M5\":{\"version\":\"1.0\"},\"X9\":[{}]}");
        QCOMPARE(FirmwareCatalog::entries(catalog, device).size(), count);
    }

    void changeLogAt_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("text");
        // The info text splits on semicolons into lines: a;;b keeps its empty middle part as a
        // blank line, and x; ends with a newline.
        QTest::newRow("empty part kept") << 0 << true << "a\n\nb";
        QTest::newRow("trailing separator") << 1 << true << "x\n";
        // An entry without info still counts as found, with empty text.
        QTest::newRow("no info member") << 2 << true << "";
        // Past the end the call reports not found and leaves the output string untouched, hence
        // the unchanged sentinel.
        QTest::newRow("at the end") << 3 << false << "unchanged";
        QTest::newRow("negative") << -1 << true << "";
    }

    void changeLogAt()
    {
        QFETCH(int, index);
        QFETCH(bool, found);
        QFETCH(QString, text);
        const QJsonArray entries = FirmwareCatalog::parse("{\"K3\":[{\"info\":\"a;;b\"},{\"info\":\"x;\"},{}]}")
                                       .value("K3").toArray();
        QString result = "unchanged";
        QCOMPARE(FirmwareCatalog::changeLogAt(entries, index, &result), found);
        QCOMPARE(result, text);
    }

    void isPlainVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("plain");
        // A plain version has at least two dot-separated fields of ASCII digits, with no empty
        // field and no other characters.
        QTest::newRow("three fields") << "5.2.44" << true;
        QTest::newRow("two fields") << "5.2" << true;
        QTest::newRow("four fields") << "5.2.44.1" << true;
        QTest::newRow("one field") << "5" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent folder") << "../5.2.44" << false;
        QTest::newRow("inner traversal") << "5.2.44/../../x" << false;
        QTest::newRow("backslash") << "5.2\\44" << false;
        QTest::newRow("trailing newline") << "5.2.44\n" << false;
        QTest::newRow("double dot") << "5..2" << false;
        // A digit outside ASCII is refused even though Unicode counts it as a digit.
        QTest::newRow("non-ascii digits") << QString::fromUtf8("5.\u0662.1") << false;
        // Forty-one fields in 81 characters are refused, so length is bounded as well as form.
        QTest::newRow("absurdly long") << QString("1.").repeated(40) + "1" << false;
    }

    void isPlainVersion()
    {
        QFETCH(QString, version);
        QFETCH(bool, plain);
        QCOMPARE(FirmwareCatalog::isPlainVersion(version), plain);
    }

    void isPlainFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // A plain file name is a single segment with no separators, no leading dot, no ..
        // anywhere, and no ? or space.
        QTest::newRow("catalog name") << "K3_v5.2.44.bin" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "sub/K3.bin" << false;
        QTest::newRow("backslash") << "sub\\K3.bin" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("hidden") << ".K3.bin" << false;
        QTest::newRow("traversal") << "../index.json" << false;
        QTest::newRow("embedded double dot") << "K3..bin" << false;
        QTest::newRow("query") << "K3.bin?x=1" << false;
        QTest::newRow("space") << "K3 v5.bin" << false;
    }

    void isPlainFileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(FirmwareCatalog::isPlainFileName(name), plain);
    }

    void isChecksum_data()
    {
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<bool>("valid");
        QTest::newRow("md5") << "0cc175b9c0f1b6a831c399e269772661" << true;
        // Only exactly 32 lower-case hex digits pass. This is the rule that makes fetch refuse an
        // upper-case catalog checksum.
        QTest::newRow("upper case") << "0CC175B9C0F1B6A831C399E269772661" << false;
        QTest::newRow("short") << "0cc175b9c0f1b6a831c399e26977266" << false;
        QTest::newRow("not hex") << "0cc175b9c0f1b6a831c399e26977266z" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isChecksum()
    {
        QFETCH(QString, checksum);
        QFETCH(bool, valid);
        QCOMPARE(FirmwareCatalog::isChecksum(checksum), valid);
    }
};

QTEST_GUILESS_MAIN(TestFirmwareCatalog)
#include "tst_firmwarecatalog.moc"
