// Damaged firmware catalogs: seeded mutations of a good "index.json" either give no catalog or
// one whose entries are read without surprises, and names that pass the checks are safe to use.
#include "ByteMutator.h"
#include "ControllerFixture.h"
#include "FirmwareCatalog.h"

#include <QtTest>

namespace {
// Covers K3 with two entries, one of them with empty info, and an M5 info with an empty item
// between separators. T8 is an empty array.
QByteArray goodCatalog()
{
    const QJsonArray k3{CatalogFixture::entry("K3", "5.6.1", "k3 firmware", "Faster pairing;Fixes"),
                        CatalogFixture::entry("K3", "5.5.0", "older", "")};
    const QJsonArray m5{CatalogFixture::entry("M5", "2.7.1", "m5 firmware", "One;Two;;Three")};
    return CatalogFixture::document(QJsonObject{{"K3", k3}, {"M5", m5}, {"T8", QJsonArray()}});
}

// Every string anywhere inside value.
void collectStrings(const QJsonValue &value, QStringList *out)
{
    // Object keys are collected along with values, so model names and field names face the same
    // name checks as string values.
    if (value.isString()) {
        out->append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectStrings(v, out);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            out->append(it.key());
            collectStrings(it.value(), out);
        }
    }
}

// Returns true for empty text, so callers check emptiness on their own where it matters.
bool onlyFrom(const QString &text, const QString &allowed)
{
    for (QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}
} // namespace

class TestCatalogFuzz : public QObject
{
    Q_OBJECT
private slots:
    void damagedCatalogs_data();
    void damagedCatalogs();
};

void TestCatalogFuzz::damagedCatalogs_data()
{
    QTest::addColumn<QByteArray>("valid");
    QTest::newRow("compact") << goodCatalog();
    // The indented row adds whitespace between tokens for the mutations to hit. The third row is a
    // single minimal entry.
    QTest::newRow("indented") << QJsonDocument::fromJson(goodCatalog()).toJson(QJsonDocument::Indented);
    QTest::newRow("names and versions only")
        << QByteArray("{\"K3\":[{\"version\":\"1.2\",\"download\":\"a.bin\",\"checksum\":\"0cc175b9c0f1b6a831c399e269772661\"}]}");
}

void TestCatalogFuzz::damagedCatalogs()
{
    QFETCH(QByteArray, valid);
    const QString digits = QStringLiteral("0123456789");
    const QString nameChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._+-");
    // A fixed seed gives the same 3000 cases on every run, and c.what names the failing case in
    // each message.
    ByteMutator mutator(0xCA7);
    int parsed = 0;
    for (const ByteMutator::Case &c : mutator.all(valid, 3000)) {
        const QJsonObject catalog = FirmwareCatalog::parse(c.bytes);
        if (!catalog.isEmpty())
            ++parsed;
        QStringList strings;
        collectStrings(catalog, &strings);
        // Device numbers reach past each end of the model table; wherever modelKey gives no key,
        // entries must come back empty.
        for (int device = -1; device <= 4; ++device) {
            const QJsonArray entries = FirmwareCatalog::entries(catalog, device);
            if (FirmwareCatalog::modelKey(device).isEmpty())
                QVERIFY2(entries.isEmpty(), qPrintable(c.what));
            // Indices probe both edges of each array. found must equal index < size. When nothing
            // is found, text keeps its earlier value; when found, it holds no ';', so separators
            // never reach the page.
            for (int index : {-1, 0, 1, entries.size() - 1, entries.size(), entries.size() + 1}) {
                QString text = QStringLiteral("untouched");
                const bool found = FirmwareCatalog::changeLogAt(entries, index, &text);
                QVERIFY2(found == (index < entries.size()), qPrintable(c.what));
                if (!found)
                    QVERIFY2(text == "untouched", qPrintable(c.what));
                else
                    QVERIFY2(!text.contains(QLatin1Char(';')), qPrintable(c.what));
            }
        }
        // Whatever the document holds, a name that passes the checks cannot leave the folder.
        for (const QString &s : strings) {
            if (FirmwareCatalog::isPlainFileName(s))
                QVERIFY2(!s.isEmpty() && !s.startsWith('.') && !s.contains("..") && onlyFrom(s, nameChars)
                             && s.size() <= 255,
                         qPrintable(c.what));
            // For example, 5.6.1 passes these checks, while 5., .5, 5..6 or 5 would fail the test
            // if isPlainVersion accepted them.
            if (FirmwareCatalog::isPlainVersion(s))
                QVERIFY2(onlyFrom(s, digits + '.') && !s.startsWith('.') && !s.endsWith('.') && !s.contains("..")
                             && s.contains('.'),
                         qPrintable(c.what));
            // An accepted checksum must be exactly 32 lowercase hex characters, so upper-case text
            // must be refused.
            if (FirmwareCatalog::isChecksum(s))
                QVERIFY2(s.size() == 32 && onlyFrom(s, QStringLiteral("0123456789abcdef")), qPrintable(c.what));
        }
    }
    // Many harmless changes (inside strings) leave a catalog.
    QVERIFY(parsed > 0);
}

QTEST_MAIN(TestCatalogFuzz)
#include "tst_catalogfuzz.moc"
