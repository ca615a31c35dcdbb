/*
 * Backs the QML-facing Global singleton: settings access by ConfigKey name, the recent folder,
 * language switching through a QTranslator, bundled font loading, file helpers that forward to
 * FileAccess, clipboard access and comparison of three-part version texts. The constructor applies
 * the saved language, and setLanguage stores a language only once its translation has loaded.
 */
#include "Global.h"

#include "FileAccess.h"
#include "SettingsFile.h"

#include <QAtomicPointer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringList>
#include <QTranslator>
#include <QtQml>

namespace {

const QString kLanguageKey = QStringLiteral("Language");
const QString kRecentDirKey = QStringLiteral("RecentDir");

const char *const kFonts[] = {
    ":/fonts/arbutusslab-regular.ttf", ":/fonts/cn-msyh.ttf",     ":/fonts/en-micross.ttf",
    ":/fonts/FontAwesome.otf",         ":/fonts/jp-msgothic.ttf", ":/fonts/ru-consola.ttf",
};

// The three numeric fields of a version text, or false when it has another shape.
bool versionFields(const QString &version, int fields[3])
{
    // "1.10.2" gives {1, 10, 2}; two or four fields, or a non-numeric or negative one, give false.
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        fields[i] = parts.at(i).toInt(&ok);
        if (!ok || fields[i] < 0)
            return false;
    }
    return true;
}

} // namespace

Global *Global::instance()
{
    static QMutex lock;
    static QAtomicPointer<Global> only;
    // Double-checked creation: the acquire load pairs with the release store, so a thread that
    // sees the pointer also sees a fully built object. The object is never deleted.
    Global *global = only.loadAcquire();
    if (global)
        return global;
    QMutexLocker locker(&lock);
    global = only.loadRelaxed();
    if (!global) {
        global = new Global;
        only.storeRelease(global);
    }
    return global;
}

Global::Global()
    : m_translationDirectory(QStringLiteral(":/languages"))
{
    qmlRegisterUncreatableType<Global>("Com.Quorvex", 1, 0, "Global",
                                       QStringLiteral("Access to enums & flags only"));
    // A placeholder: it is never installed and is replaced by the first successful setLanguage; if
    // that load fails, no translation is active.
    m_translator = new QTranslator(this);
    setLanguage(savedLanguage());
}

QString Global::configKeyName(ConfigKey key)
{
    // valueToKey gives null for a value outside the enum, which becomes the empty name the callers
    // check.
    return QString::fromLatin1(QMetaEnum::fromType<ConfigKey>().valueToKey(key));
}

QVariant Global::getConfig(ConfigKey key, const QVariant &defaultValue) const
{
    const QString name = configKeyName(key);
    if (name.isEmpty()) {
        qWarning() << "Global::getConfig: unknown key" << int(key);
        return defaultValue;
    }
    return SettingsFile::value(name, defaultValue);
}

void Global::setConfig(ConfigKey key, const QVariant &value)
{
    const QString name = configKeyName(key);
    if (name.isEmpty()) {
        qWarning() << "Global::setConfig: unknown key" << int(key);
        return;
    }
    SettingsFile::setValue(name, value);
}

QString Global::recentDir() const
{
    // Falls back to the user's downloads folder until a folder has been stored.
    return SettingsFile::value(kRecentDirKey,
                               QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
        .toString();
}

void Global::setRecentDir(const QString &dir)
{
    SettingsFile::setValue(kRecentDirKey, dir);
}

int Global::savedLanguage() const
{
    // QLocale() is the system locale unless the process chose another default.
    bool ok = false;
    // A stored value that does not convert to an int falls back to the current default locale's
    // language.
    const int code = SettingsFile::value(kLanguageKey, int(QLocale().language())).toInt(&ok);
    return ok ? code : int(QLocale().language());
}

QString Global::translationFile(int code) const
{
    QString name;
    switch (code) {
    case QLocale::Chinese:
        name = QStringLiteral("client_zh_CN.qm");
        break;
    case QLocale::French:
        name = QStringLiteral("client_fr_FR.qm");
        break;
    case QLocale::Japanese:
        name = QStringLiteral("client_ja_JP.qm");
        break;
    case QLocale::Russian:
        name = QStringLiteral("client_ru_RU.qm");
        break;
    // Any language without its own file, such as German, uses the English file; French resolves to
    // :/languages/client_fr_FR.qm with the default directory.
    default:
        name = QStringLiteral("client_en_EN.qm");
        break;
    }
    return m_translationDirectory + QLatin1Char('/') + name;
}

void Global::setTranslationDirectory(const QString &dir)
{
    m_translationDirectory = dir;
}

void Global::setLanguage(int code)
{
    const QString file = translationFile(code);
    // A translator is emptied as soon as a load starts, so the new file is loaded into a
    // fresh one; a failed load leaves the active translation alone.
    auto *next = new QTranslator(this);
    if (!next->load(file)) {
        qWarning().noquote() << "Global::setLanguage: cannot load" << file << "for language" << code;
        delete next;
        return;
    }
    QTranslator *previous = m_translator;
    m_translator = next;
    // The new translator is installed before the old one is removed, so after the first successful
    // load some translator is always active.
    QCoreApplication::installTranslator(m_translator);
    if (previous) {
        QCoreApplication::removeTranslator(previous);
        delete previous;
    }
    // Stored only after a successful load, so a language whose file is missing is never saved.
    SettingsFile::setValue(kLanguageKey, code);
}

void Global::loadFonts()
{
    for (const char *path : kFonts) {
        const QString resource = QString::fromLatin1(path);
        const int id = QFontDatabase::addApplicationFont(resource);
        // A font that fails to load is logged and skipped; the rest still load.
        if (id < 0) {
            qWarning().noquote() << resource << "could not be loaded!";
            continue;
        }
        qDebug().noquote() << "App Load Font Family:" << id
                           << "(" + QFontDatabase::applicationFontFamilies(id).join(QStringLiteral(", ")) + ")";
    }
}

QByteArray Global::readFile(const QString &path) const
{
    return FileAccess::readFile(path);
}

bool Global::saveFile(const QString &path, const QByteArray &data) const
{
    return FileAccess::saveFile(path, data);
}

bool Global::fileMatchesMd5(const QString &path, const QString &digest) const
{
    return FileAccess::fileMatchesMd5(path, digest);
}

void Global::writeClipBoard(QString text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString Global::readClipBoard()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

int Global::versionCompare(QString version1, QString version2)
{
    // Identical texts compare equal before parsing, even when they are not valid versions.
    if (version1 == version2)
        return 0;
    int first[3];
    int second[3];
    if (!versionFields(version1, first) || !versionFields(version2, second)) {
        qWarning() << "VersionCompare Error !!!" << version1 << version2;
        // Any malformed input yields -1, the same result as version1 being lower.
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        // Fields compare as numbers: 1.10.0 is above 1.9.3, and 1.2.03 equals 1.2.3.
        if (first[i] != second[i])
            return first[i] < second[i] ? -1 : 1;
    }
    return 0;
}
