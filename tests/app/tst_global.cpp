/*
 * Tests the Global singleton. It covers its thread-shared instance, its QML exposure, the settings
 * it keeps in a file in the current folder, language switching through translation files, version
 * comparison, the clipboard and font loading. initTestCase moves the working folder into a
 * temporary one so the relative settings path lands there. init removes whatever settings file or
 * folder the previous test left and points translations back at the built-in resources, so every
 * test starts with no settings. Logged warnings are counted through LogCapture and matched against
 * expected message patterns.
 */
#include "Global.h"
#include "LogCapture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <thread>
#include <vector>

namespace {

// This is a relative path, resolved against the temporary working folder; the tests read and write
// the same file Global uses.
const QString kSettings = QStringLiteral("configs.ini");

QString rawSettings()
{
    QFile file(kSettings);
    // A missing settings file reads as an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What a translation file itself says for a text, read without the application.
QString translationIn(const QString &qmFile, const char *context, const char *source)
{
    // The expected text is taken straight from the file, independent of the translators the
    // application has installed. A load failure returns a marker text that will not equal a real
    // translation, so the comparison fails visibly.
    QTranslator translator;
    if (!translator.load(qmFile))
        return QStringLiteral("<cannot load %1>").arg(qmFile);
    return translator.translate(context, source);
}

} // namespace

class TestGlobal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void instanceIsSharedAcrossThreads();
    void qmlSeesEnumerationButCannotCreate();

    void defaultsWithoutSettingsFile_data();
    void defaultsWithoutSettingsFile();
    void defaultLanguageFollowsLocale_data();
    void defaultLanguageFollowsLocale();
    void configKeysAreStoredByName_data();
    void configKeysAreStoredByName();
    void recentDirRoundTrip();
    void concurrentWritersKeepEveryKey();
    void failedSettingsWriteIsLogged();

    void setLanguage_data();
    void setLanguage();
    void missingTranslationChangesNothing();
    void switchingBackRestoresEarlierTexts();
    void languageSwitchRetranslatesQml();

    void versionCompare_data();
    void versionCompare();

    void clipboardRoundTrip_data();
    void clipboardRoundTrip();

    void fontsAreRegistered();

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

void TestGlobal::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(Global::instance());
}

void TestGlobal::init()
{
    QFile::remove(kSettings);
    // This clears the folder failedSettingsWriteIsLogged makes in place of the settings file.
    QDir(kSettings).removeRecursively();
    // Two tests redirect translations to temporary folders; resetting here lets later tests load
    // the resource files again.
    Global::instance()->setTranslationDirectory(QStringLiteral(":/languages"));
}

void TestGlobal::cleanup()
{
    // Undoes the default locale that defaultLanguageFollowsLocale sets.
    QLocale::setDefault(QLocale::system());
}

void TestGlobal::instanceIsSharedAcrossThreads()
{
    // Each of eight threads writes only its own slot, and all threads are joined before the slots
    // are read.
    std::vector<Global *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (Global *&slot : seen)
        threads.emplace_back([&slot] { slot = Global::instance(); });
    for (std::thread &thread : threads)
        thread.join();
    for (Global *global : seen)
        QCOMPARE(global, Global::instance());
}

void TestGlobal::qmlSeesEnumerationButCannotCreate()
{
    QQmlEngine engine;
    QQmlComponent reader(&engine);
    // Reading enumeration values from QML must work.
    reader.setData("import QtQml 2.15\nimport Com.Quorvex 1.0\n"
                   "QtObject { property int key: Global.CloudDefaultIndex; property int boot: Global.BootMode }",
                   QUrl("qrc:/test/Reader.qml"));
    QScopedPointer<QObject> object(reader.create());
    QVERIFY2(object, qPrintable(reader.errorString()));
    QCOMPARE(object->property("key").toInt(), int(Global::CloudDefaultIndex));
    QCOMPARE(object->property("boot").toInt(), int(Global::BootMode));

    QQmlComponent creator(&engine);
    // Creating Global as a QML object must fail with the error text for an uncreatable type.
    creator.setData("import QtQml 2.15\nimport Com.Quorvex 1.0\nGlobal { }", QUrl("qrc:/test/Creator.qml"));
    QScopedPointer<QObject> created(creator.create());
    QVERIFY(!created);
    QVERIFY2(creator.errorString().contains("Access to enums & flags only"), qPrintable(creator.errorString()));
}

void TestGlobal::defaultsWithoutSettingsFile_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QVariant>("fallback");

    // The defaults the program's readers pass in.
    QTest::newRow("SetBootModeAfterUpdate") << int(Global::SetBootModeAfterUpdate) << QVariant("OFF");
    QTest::newRow("BootMode") << int(Global::BootMode) << QVariant(-1);
    QTest::newRow("RebootAfterUpdate") << int(Global::RebootAfterUpdate) << QVariant("OFF");
    QTest::newRow("CloudDefaultIndex") << int(Global::CloudDefaultIndex) << QVariant(0);
}

void TestGlobal::defaultsWithoutSettingsFile()
{
    QFETCH(int, key);
    QFETCH(QVariant, fallback);
    Global *global = Global::instance();

    QCOMPARE(global->getConfig(Global::ConfigKey(key), fallback), fallback);
    // With no stored value, recentDir falls back to the Downloads location.
    QCOMPARE(global->recentDir(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    QCOMPARE(global->savedLanguage(), int(QLocale::system().language()));
    QVERIFY2(!QFile::exists(kSettings), "reading must not create the settings file");
}

void TestGlobal::defaultLanguageFollowsLocale_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Japanese") << int(QLocale::Japanese);
    QTest::newRow("German") << int(QLocale::German);
    QTest::newRow("Russian") << int(QLocale::Russian);
}

void TestGlobal::defaultLanguageFollowsLocale()
{
    QFETCH(int, language);
    // With no stored Language, savedLanguage follows the default locale.
    QLocale::setDefault(QLocale(QLocale::Language(language)));
    QCOMPARE(Global::instance()->savedLanguage(), language);

    // A saved language wins over the locale.
    QSettings(kSettings, QSettings::IniFormat).setValue("Language", int(QLocale::French));
    QCOMPARE(Global::instance()->savedLanguage(), int(QLocale::French));
}

void TestGlobal::configKeysAreStoredByName_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("SetBootModeAfterUpdate") << int(Global::SetBootModeAfterUpdate) << "SetBootModeAfterUpdate"
                                            << QVariant("ON");
    QTest::newRow("BootMode") << int(Global::BootMode) << "BootMode" << QVariant(3);
    QTest::newRow("RebootAfterUpdate") << int(Global::RebootAfterUpdate) << "RebootAfterUpdate" << QVariant("ON");
    QTest::newRow("CloudDefaultIndex") << int(Global::CloudDefaultIndex) << "CloudDefaultIndex" << QVariant(1);
}

void TestGlobal::configKeysAreStoredByName()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    Global *global = Global::instance();

    global->setConfig(Global::ConfigKey(key), value);
    // Written through to the file at once, under the enumerator's name, at the top level.
    QVERIFY2(rawSettings().contains(name + "=" + value.toString()), qPrintable(rawSettings()));
    // Either the file has no section header at all, or it begins with QSettings' [General]
    // section, which holds the top-level keys.
    QVERIFY(!rawSettings().contains("[") || rawSettings().startsWith("[General]"));
    QCOMPARE(global->getConfig(Global::ConfigKey(key), QVariant("absent")).toString(), value.toString());

    // Changed behind the program's back: the next read sees it.
    QSettings(kSettings, QSettings::IniFormat).setValue(name, "changed");
    QCOMPARE(global->getConfig(Global::ConfigKey(key)).toString(), QStringLiteral("changed"));
}

void TestGlobal::recentDirRoundTrip()
{
    Global *global = Global::instance();
    global->setRecentDir(m_dir.path());
    QCOMPARE(QSettings(kSettings, QSettings::IniFormat).value("RecentDir").toString(), m_dir.path());
    QCOMPARE(global->recentDir(), m_dir.path());
}

void TestGlobal::concurrentWritersKeepEveryKey()
{
    // Workers store settings while others are written elsewhere; no write may swallow another.
    const QList<Global::ConfigKey> keys { Global::SetBootModeAfterUpdate, Global::BootMode,
                                          Global::RebootAfterUpdate, Global::CloudDefaultIndex };
    // Four threads each write their own key 25 times, with value i*10 plus the key's number. The
    // final value must therefore be 250 plus that number, and a lost update from any thread would
    // leave an earlier value or drop the key.
    const int rounds = 25;
    std::vector<std::thread> writers;
    for (Global::ConfigKey key : keys) {
        writers.emplace_back([key] {
            for (int i = 1; i <= rounds; ++i)
                Global::instance()->setConfig(key, i * 10 + int(key));
        });
    }
    for (std::thread &writer : writers)
        writer.join();

    for (Global::ConfigKey key : keys)
        QCOMPARE(QSettings(kSettings, QSettings::IniFormat).value(Global::configKeyName(key)).toInt(),
                 rounds * 10 + int(key));
}

void TestGlobal::failedSettingsWriteIsLogged()
{
    // A folder where the settings file should be: nothing can be written there.
    QVERIFY(QDir().mkdir(kSettings));
    LogCapture log;
    Global::instance()->setConfig(Global::CloudDefaultIndex, 1);
    Global::instance()->setRecentDir(m_dir.path());
    // The absolute path is escaped because it contains characters such as '.' that would act as
    // regex operators. Each warning must name the key, the file and the word "error".
    const QString where = QRegularExpression::escape(QDir(m_dir.path()).absoluteFilePath(kSettings));
    QCOMPARE(log.count(QtWarningMsg, "CloudDefaultIndex.*" + where + ".*error"), 1);
    QCOMPARE(log.count(QtWarningMsg, "RecentDir.*" + where + ".*error"), 1);
}

void TestGlobal::setLanguage_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("file");

    // Codes without a file of their own, such as 42 or German, map to the English file.
    QTest::newRow("Chinese") << int(QLocale::Chinese) << "client_zh_CN.qm";
    QTest::newRow("English") << int(QLocale::English) << "client_en_EN.qm";
    QTest::newRow("French") << int(QLocale::French) << "client_fr_FR.qm";
    QTest::newRow("Japanese") << int(QLocale::Japanese) << "client_ja_JP.qm";
    QTest::newRow("Russian") << int(QLocale::Russian) << "client_ru_RU.qm";
    QTest::newRow("42 has no file of its own") << 42 << "client_en_EN.qm";
    QTest::newRow("German has no file of its own") << int(QLocale::German) << "client_en_EN.qm";
}

void TestGlobal::setLanguage()
{
    QFETCH(int, code);
    QFETCH(QString, file);
    Global *global = Global::instance();
    const QString resource = ":/languages/" + file;

    QCOMPARE(global->translationFile(code), resource);
    // Switching to another language first ensures that setLanguage(code) really changes the
    // installed translation; the Japanese row goes through Russian.
    global->setLanguage(QLocale::Japanese == code ? QLocale::Russian : QLocale::Japanese);
    global->setLanguage(code);

    // Each sample text must translate exactly as the chosen file says, which shows that file is
    // the one installed.
    for (const auto &text : { std::pair { "GuideStart", "Select product" }, std::pair { "Main", "Back" },
                              std::pair { "QObject", "Quorvex Firmware is already running!" } }) {
        QCOMPARE(QCoreApplication::translate(text.first, text.second),
                 translationIn(resource, text.first, text.second));
    }
    // The code asked for is saved, not the code of the file used.
    QCOMPARE(QSettings(kSettings, QSettings::IniFormat).value("Language").toInt(), code);
    // savedLanguage reads back the stored code.
    QCOMPARE(global->savedLanguage(), code);
}

void TestGlobal::missingTranslationChangesNothing()
{
    Global *global = Global::instance();
    global->setLanguage(QLocale::French);
    const QString french = QCoreApplication::translate("Main", "Back");

    // The empty folder holds no Chinese file, so the switch must fail: texts stay French, the
    // saved language stays French, and one warning names the missing file.
    QTemporaryDir empty;
    global->setTranslationDirectory(empty.path());
    LogCapture log;
    global->setLanguage(QLocale::Chinese);

    QCOMPARE(QCoreApplication::translate("Main", "Back"), french);
    QCOMPARE(global->savedLanguage(), int(QLocale::French));
    QCOMPARE(log.count(QtWarningMsg, "client_zh_CN\\.qm"), 1);
}

void TestGlobal::switchingBackRestoresEarlierTexts()
{
    // A translation holding no texts at all: only its magic number.
    static const char kEmptyTranslation[] = "\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd";
    QTemporaryDir dir;
    // The French file is copied under the Chinese name so Chinese has real texts, while the
    // English file holds an empty translation.
    QVERIFY(QFile::copy(":/languages/client_fr_FR.qm", dir.filePath("client_zh_CN.qm")));
    QFile empty(dir.filePath("client_en_EN.qm"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.write(kEmptyTranslation, sizeof kEmptyTranslation - 1);
    empty.close();

    Global *global = Global::instance();
    global->setTranslationDirectory(dir.path());
    global->setLanguage(QLocale::Chinese);
    // Under the copied file, "Back" must come out translated, so the English check afterwards
    // shows a real change.
    QVERIFY(QCoreApplication::translate("Main", "Back") != QStringLiteral("Back"));
    global->setLanguage(QLocale::English);
    QCOMPARE(global->savedLanguage(), int(QLocale::English));
    // The earlier translation is gone, not merely shadowed: texts the current one lacks
    // show their source text.
    QCOMPARE(QCoreApplication::translate("Main", "Back"), QStringLiteral("Back"));
}

void TestGlobal::languageSwitchRetranslatesQml()
{
    Global *global = Global::instance();
    global->setLanguage(QLocale::English);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    // qsTr takes its context from the QML file's base name, so this URL makes the context "Main",
    // the same one looked up in the translation files.
    component.setData("import QtQml 2.15\nQtObject { property string text: qsTr(\"Back\") }",
                      QUrl("qrc:/test/Main.qml"));
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const QString english = object->property("text").toString();
    QCOMPARE(english, translationIn(":/languages/client_en_EN.qm", "Main", "Back"));

    global->setLanguage(QLocale::Russian);
    // retranslate makes the engine evaluate qsTr bindings again; without it the property would
    // keep the English text.
    engine.retranslate();
    const QString russian = translationIn(":/languages/client_ru_RU.qm", "Main", "Back");
    // If both files gave the same text, the check below would prove nothing.
    QVERIFY(russian != english);
    QCOMPARE(object->property("text").toString(), russian);
}

void TestGlobal::versionCompare_data()
{
    QTest::addColumn<QString>("version1");
    QTest::addColumn<QString>("version2");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("warns");

    // Per these rows, a malformed version compares as -1 and logs one warning, whichever side it
    // is on, unless both strings are identical, which gives 0 with no warning.
    QTest::newRow("equal") << "5.2.44" << "5.2.44" << 0 << false;
    QTest::newRow("older in third field") << "5.2.43" << "5.2.44" << -1 << false;
    QTest::newRow("newer in third field") << "5.2.45" << "5.2.44" << 1 << false;
    QTest::newRow("first field decides") << "6.0.0" << "5.9.99" << 1 << false;
    QTest::newRow("second field before third") << "5.1.99" << "5.2.0" << -1 << false;
    // Fields are compared as numbers: 10 is greater than 9 even though "10" sorts before "9" as
    // text.
    QTest::newRow("numeric, not text order") << "5.10.0" << "5.9.0" << 1 << false;
    QTest::newRow("leading zeros are the same number") << "5.02.44" << "5.2.44" << 0 << false;
    QTest::newRow("equal malformed strings") << "abc" << "abc" << 0 << false;
    QTest::newRow("two fields") << "5.2" << "5.2.44" << -1 << true;
    QTest::newRow("four fields") << "5.2.44" << "5.2.44.1" << -1 << true;
    QTest::newRow("empty") << "" << "5.2.44" << -1 << true;
    QTest::newRow("letters in a field") << "5.x.44" << "5.2.44" << -1 << true;
    QTest::newRow("empty field") << "5..44" << "5.2.44" << -1 << true;
    QTest::newRow("negative field") << "5.-1.44" << "5.2.44" << -1 << true;
}

void TestGlobal::versionCompare()
{
    QFETCH(QString, version1);
    QFETCH(QString, version2);
    QFETCH(int, expected);
    QFETCH(bool, warns);

    LogCapture log;
    QCOMPARE(Global::instance()->versionCompare(version1, version2), expected);
    // The '^' anchors the pattern at the start of the message.
    QCOMPARE(log.count(QtWarningMsg, "^VersionCompare Error !!!"), warns ? 1 : 0);
    // The reversed comparison must give the opposite result, but only for well-formed, unequal
    // pairs; malformed ones give -1 in either order.
    if (!warns && version1 != version2)
        QCOMPARE(Global::instance()->versionCompare(version2, version1), -expected);
}

void TestGlobal::clipboardRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("serial number") << "SN 0E3A-B373-0001";
    QTest::newRow("non-Latin") << "固件 прошивка";
    QTest::newRow("empty") << "";
}

void TestGlobal::clipboardRoundTrip()
{
    QFETCH(QString, text);
    Global *global = Global::instance();
    // A different text is written first, so a write that did nothing would still leave the old
    // value and be caught.
    global->writeClipBoard("something else");
    global->writeClipBoard(text);
    QCOMPARE(global->readClipBoard(), text);
}

void TestGlobal::fontsAreRegistered()
{
    // Each resource is paired with the family name its log line must contain; the pairs are in the
    // order the log lines are expected.
    const QList<std::pair<QString, QString>> fonts {
        { ":/fonts/arbutusslab-regular.ttf", "Roboto Slab" }, { ":/fonts/cn-msyh.ttf", "Droid Sans Fallback" },
        { ":/fonts/en-micross.ttf", "Liberation Sans" },      { ":/fonts/FontAwesome.otf", "FontAwesome" },
        { ":/fonts/jp-msgothic.ttf", "VL Gothic" },           { ":/fonts/ru-consola.ttf", "DejaVu Sans Mono" },
    };
    LogCapture log;
    Global::instance()->loadFonts();

    QCOMPARE(log.count(QtWarningMsg, "could not be loaded!"), 0);
    const QStringList loaded = log.messages(QtDebugMsg).filter("App Load Font Family:");
    // There must be exactly one "App Load Font Family:" debug line per font, compared by position
    // with the list.
    QCOMPARE(loaded.size(), fonts.size());
    for (int i = 0; i < fonts.size(); ++i) {
        QVERIFY2(QFile::exists(fonts[i].first), qPrintable(fonts[i].first));
        QVERIFY2(loaded[i].contains(fonts[i].second), qPrintable(loaded[i]));
    }
}

// QTEST_MAIN creates a full application object, which the clipboard and font tests need.
QTEST_MAIN(TestGlobal)
#include "tst_global.moc"
