/*
 * Checks the Qt Linguist translation sources under qml/languages in three ways: against each
 * other, against the compiled .qm resources, and against the tr() texts found in the C++ sources.
 * readTs parses one .ts file into a map from (context, source text) to translation. It collects
 * problems in a shared error list instead of failing at once, so a test can report every bad entry
 * in one message. Data-driven tests get one row per language code from addLanguageRows, and the
 * English catalogue serves as the reference throughout.
 */
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QMap>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

using Key = QPair<QString, QString>; // context, source text
using Catalogue = QMap<Key, QString>; // translation by key

// Each code selects client_<code>.ts and, for the compiled check, client_<code>.qm; every
// data-driven test gets one row per entry.
const QStringList kLanguages { "en_EN", "zh_CN", "ja_JP", "ru_RU", "fr_FR" };

QString tsPath(const QString &language)
{
    // QUORVEX_SOURCE_DIR is joined by string-literal concatenation, so it must expand to a string
    // literal; for "fr_FR" the path ends in qml/languages/client_fr_FR.ts.
    return QStringLiteral(QUORVEX_SOURCE_DIR "/qml/languages/client_%1.ts").arg(language);
}

// Reads a translation source file; duplicates and unfinished entries are reported as errors.
Catalogue readTs(const QString &path, QStringList *errors)
{
    Catalogue catalogue;
    QFile file(path);
    // A file that cannot be opened yields an empty catalogue plus one error, so a caller that
    // checks the error list fails instead of comparing against nothing.
    if (!file.open(QIODevice::ReadOnly)) {
        *errors << "cannot open " + path;
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    // context and source carry over between elements: each translation is filed under the last
    // name and source seen before it, which relies on the .ts order of name, then source, then
    // translation.
    QString context;
    QString source;
    while (!xml.atEnd()) {
        // Only start tags matter; text, end tags and every other token are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // In the .ts format a non-empty type attribute marks an entry that is not finished,
            // and any value counts as an error here.
            const QString type = xml.attributes().value("type").toString();
            const QString text = xml.readElementText();
            const Key key { context, source };
            if (!type.isEmpty())
                *errors << QStringLiteral("%1 / %2 is %3").arg(context, source, type);
            if (text.isEmpty())
                *errors << QStringLiteral("%1 / %2 has no translation").arg(context, source);
            // A repeated key is reported but still inserted, so the later translation replaces the
            // earlier one.
            if (catalogue.contains(key))
                *errors << QStringLiteral("%1 / %2 appears twice").arg(context, source);
            catalogue.insert(key, text);
        }
    }
    // A malformed file keeps the entries parsed before the error, and the parser's message is
    // added to the list.
    if (xml.hasError())
        *errors << path + ": " + xml.errorString();
    return catalogue;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void filesCoverTheSameTexts_data();
    void filesCoverTheSameTexts();
    void compiledResourceMatchesSource_data();
    void compiledResourceMatchesSource();
    void languageNamesInTheirOwnLanguage_data();
    void languageNamesInTheirOwnLanguage();
    void translatedFilesTranslate_data();
    void translatedFilesTranslate();
    void everyCodeTextIsCatalogued();
};

// Row names are the language codes, so a failure reads as e.g. filesCoverTheSameTexts(zh_CN);
// leaving English out avoids comparing en_EN with itself.
static void addLanguageRows(bool withEnglish)
{
    QTest::addColumn<QString>("language");
    for (const QString &language : kLanguages) {
        if (withEnglish || language != QLatin1String("en_EN"))
            QTest::newRow(qPrintable(language)) << language;
    }
}

void TestTranslations::filesCoverTheSameTexts_data()
{
    addLanguageRows(false);
}

void TestTranslations::filesCoverTheSameTexts()
{
    QFETCH(QString, language);
    QStringList errors;
    const Catalogue english = readTs(tsPath("en_EN"), &errors);
    const Catalogue other = readTs(tsPath(language), &errors);
    // Parse errors in either file fail the row before the key sets are compared.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    // Without this check, two empty catalogues would pass both comparisons.
    QVERIFY(!english.isEmpty());

    const QList<Key> englishKeys = english.keys();
    const QList<Key> otherKeys = other.keys();
    // Both directions are checked, with different messages: a text missing from the translation,
    // and a leftover text that English no longer has.
    for (const Key &key : englishKeys)
        QVERIFY2(other.contains(key), qPrintable(key.first + " / " + key.second + " missing"));
    for (const Key &key : otherKeys)
        QVERIFY2(english.contains(key), qPrintable(key.first + " / " + key.second + " not in English"));
}

void TestTranslations::compiledResourceMatchesSource_data()
{
    addLanguageRows(true);
}

void TestTranslations::compiledResourceMatchesSource()
{
    QFETCH(QString, language);
    QStringList errors;
    const Catalogue catalogue = readTs(tsPath(language), &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));

    QTranslator translator;
    // The .qm is loaded from the Qt resource system, so the compiled file must be reachable at
    // that resource path.
    QVERIFY(translator.load(":/languages/client_" + language + ".qm"));
    for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
        // translate returns an empty string for a key the .qm lacks, so a missing compiled entry
        // shows up as a mismatch against the source translation.
        const QString compiled = translator.translate(it.key().first.toUtf8(), it.key().second.toUtf8());
        QVERIFY2(compiled == it.value(), qPrintable(it.key().first + " / " + it.key().second + ": " + compiled));
    }
}

void TestTranslations::languageNamesInTheirOwnLanguage_data()
{
    addLanguageRows(true);
}

void TestTranslations::languageNamesInTheirOwnLanguage()
{
    QFETCH(QString, language);
    QStringList errors;
    // Parse errors are not checked here; a missing entry reads as an empty string and fails the
    // comparison.
    const Catalogue catalogue = readTs(tsPath(language), &errors);
    // Every file, English included, must give each language's name in that language under the Main
    // context.
    const QList<QPair<QString, QString>> names { { "English", "English" }, { "Chinese", "中文" },
                                                 { "Japanese", "日本語" }, { "Russian", "русский" },
                                                 { "French", "Français" } };
    for (const auto &name : names)
        QCOMPARE(catalogue.value({ "Main", name.first }), name.second);
}

void TestTranslations::translatedFilesTranslate_data()
{
    addLanguageRows(false);
}

void TestTranslations::translatedFilesTranslate()
{
    // A translation equal to the English display text is a forgotten translation, except
    // for the language names and a few words that several languages rightly keep.
    const QStringList mayStay { "Ok", "LOCAL", "Quick start guide" };
    QFETCH(QString, language);
    QStringList errors;
    const Catalogue english = readTs(tsPath("en_EN"), &errors);
    const Catalogue other = readTs(tsPath(language), &errors);
    QStringList copied;
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        // Every Main-context text other than Back is treated as a language name, which may stay
        // the same as English.
        const bool languageName = it.key().first == QLatin1String("Main") && it.key().second != QLatin1String("Back");
        // Entries missing from the other file read as empty and so never count as copied;
        // filesCoverTheSameTexts reports those instead.
        if (!languageName && !mayStay.contains(it.key().second) && other.value(it.key()) == it.value())
            copied << it.key().first + " / " + it.key().second;
    }
    QVERIFY2(copied.isEmpty(), qPrintable(copied.join('\n')));
}

// Each class lives in a file named after it, so a tr() call in Foo.cpp is translated in the
// context "Foo". Every such text must be in the catalogue, or users see it untranslated; the
// catalogue has always left the controller's settings, network, dialog and maintainer texts in
// English, and those stay as they are.
void TestTranslations::everyCodeTextIsCatalogued()
{
    const QStringList keptInEnglish {
        "App 'configs.ini' error!", "The network error!", "Quorvex firmware", "Firmware Files (*.bin)",
        "Backup Files (*.bkp)", "Upload firmware OK!", "Upload firmware error!", "The firmware file is empty!",
        "Upload firmware info OK!", "Upload firmware info error!", "Edit firmware OK!",
        "Edit firmware info error!", "Remove firmware OK!", "Remove firmware info error!"
    };

    QStringList errors;
    const Catalogue english = readTs(tsPath("en_EN"), &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));

    // Captures the first string literal passed to tr(, stepping over escaped characters, so
    // tr("say \"hi\"") yields say \"hi\" with its backslashes as written; \b keeps names such as
    // str( from matching.
    const QRegularExpression call(QStringLiteral("\\btr\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
    QDirIterator it(QStringLiteral(QUORVEX_SOURCE_DIR "/src"), { "*.cpp" }, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList missing;
    int found = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // completeBaseName drops only the last suffix, so src/ui/Foo.cpp gives the context Foo.
        const QString context = QFileInfo(file.fileName()).completeBaseName();
        const QString code = QString::fromUtf8(file.readAll());
        auto matches = call.globalMatch(code);
        while (matches.hasNext()) {
            const QString text = matches.next().captured(1);
            ++found;
            // The English-only exception applies to FirmwareManage alone; the same text in any
            // other file must still be catalogued.
            const bool allowed = context == QLatin1String("FirmwareManage") && keptInEnglish.contains(text);
            if (!allowed && !english.contains({ context, text }))
                missing << context + " / " + text;
        }
    }
    // Fails when the scan found no tr() call at all, for example when QUORVEX_SOURCE_DIR points at
    // the wrong folder, since missing would then be trivially empty.
    QVERIFY(found > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
