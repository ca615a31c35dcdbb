/*
 * Reads and writes single keys in an INI file named relative to the working directory. It maps
 * QSettings status codes to readable text for the warning that setValue logs.
 */
#include "SettingsFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>

namespace {

QString statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        return QStringLiteral("no error");
    case QSettings::AccessError:
        return QStringLiteral("the file cannot be written (access error)");
    case QSettings::FormatError:
        return QStringLiteral("the file is not a valid INI file (format error)");
    }
    return QStringLiteral("unknown error");
}

} // namespace

QString SettingsFile::fileName()
{
    return QStringLiteral("configs.ini");
}

QVariant SettingsFile::value(const QString &key, const QVariant &defaultValue)
{
    // A fresh QSettings on each call rereads the file, so values written by another thread or
    // process are seen.
    QSettings settings(fileName(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

bool SettingsFile::setValue(const QString &key, const QVariant &value)
{
    QSettings settings(fileName(), QSettings::IniFormat);
    settings.setValue(key, value);
    // sync forces the write now, so status() reports whether the value reached the file.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qWarning().noquote() << "SettingsFile::setValue: could not store" << key << "in"
                             << QFileInfo(fileName()).absoluteFilePath() << "-"
                             << statusText(settings.status());
        return false;
    }
    return true;
}
