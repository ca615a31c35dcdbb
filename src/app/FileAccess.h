#pragma once

#include <QByteArray>
#include <QString>

// Whole-file read, careful save and MD5 check. Stateless, so any thread may call them.
class FileAccess
{
public:
    // The whole content, or empty when the file cannot be opened for reading.
    static QByteArray readFile(const QString &path);

    // Saves data at path. Returns false only when an identical file is already there
    // (it is then left untouched). Empty data removes a differing file. Missing folders
    // are created. The new content replaces the old one atomically, so a failed write
    // (logged with path and reason) leaves the previous file as it was.
    static bool saveFile(const QString &path, const QByteArray &data);

    // Whether the lower-case hexadecimal MD5 of the file equals digest exactly.
    static bool fileMatchesMd5(const QString &path, const QString &digest);

    // Lower-case hexadecimal MD5 of the file, empty when it cannot be read.
    static QString fileMd5(const QString &path);
};
