#pragma once

#include <QString>
#include <QVariant>

// The INI settings file in the working directory. Every call opens the file anew, so
// several threads and the file on disk always agree; nothing is cached here.
class SettingsFile
{
public:
    static QString fileName();

    static QVariant value(const QString &key, const QVariant &defaultValue = QVariant());

    // Stores and flushes the value; a write that could not be stored is logged with the
    // file's path and the reason. Returns whether the file now holds the value.
    static bool setValue(const QString &key, const QVariant &value);
};
