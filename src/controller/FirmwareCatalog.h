#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reading the firmware catalog "index.json": one array of entries per model key.
// Entries come from the network and are checked before any of their fields names a file.
class FirmwareCatalog
{
public:
    // Catalog key of a controller device number (1 "K3", 2 "M5", 3 "T8"); empty otherwise.
    static QString modelKey(int device);

    // The top-level object of the document; empty when it is not a JSON object.
    static QJsonObject parse(const QByteArray &document);

    // The model's entries in display order; empty when missing or not an array.
    static QJsonArray entries(const QJsonObject &catalog, int device);

    // Change log of the entry at index with one line per ";"-separated part. Returns false
    // (and leaves text alone) when index is at or past the end; a negative index gives "".
    static bool changeLogAt(const QJsonArray &entries, int index, QString *text);

    static QString formatChangeLog(const QString &info);

    // Two or more dot-separated groups of decimal digits, nothing else.
    static bool isPlainVersion(const QString &version);
    // A bare file name of letters, digits, '.', '_', '+' and '-', not starting with a dot.
    static bool isPlainFileName(const QString &name);
    // 32 lower-case hexadecimal digits.
    static bool isChecksum(const QString &checksum);
};
