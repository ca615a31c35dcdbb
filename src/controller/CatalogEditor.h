#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The changes the maintainer makes to a firmware catalog, on a copy of the catalog object.
// Entries are found by checksum: case-insensitively for edit and remove, exactly for reordering.
class CatalogEditor
{
public:
    static QJsonObject makeEntry(const QString &version, const QString &info, const QString &datetime,
                                 const QString &checksum, const QString &download);

    // Puts entry at the front of the model's array (a missing array counts as empty).
    static void prepend(QJsonObject *catalog, const QString &modelKey, const QJsonObject &entry);

    // Sets version, info, datetime and download of the first entry with the checksum; returns
    // whether one matched. The array is put back either way.
    static bool edit(QJsonObject *catalog, const QString &modelKey, const QString &checksum, const QString &version,
                     const QString &info, const QString &datetime, const QString &download);

    // Removes the first entry with the checksum; returns whether one matched.
    static bool remove(QJsonObject *catalog, const QString &modelKey, const QString &checksum);

    // Orders each model's entries by the position of their checksum in checksums; entries not
    // listed come first, ties keep their order. Afterwards every model key is present.
    static void reorder(QJsonObject *catalog, const QStringList &checksums);

    // The stored form: compact UTF-8 JSON.
    static QByteArray serialize(const QJsonObject &catalog);

    // "<model key>_v<version>.bin"
    static QString objectName(const QString &modelKey, const QString &version);
};
