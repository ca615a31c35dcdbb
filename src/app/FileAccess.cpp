/*
 * Wraps whole-file reads, MD5 digests and saves through QSaveFile. saveFile compares the existing
 * file's digest with the new data before deciding to skip, remove or replace it, and
 * fileMatchesMd5 builds on fileMd5.
 */
#include "FileAccess.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QByteArray FileAccess::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "FileAccess::readFile: cannot open" << path << "-" << file.errorString();
        // An empty file also returns an empty array, so callers cannot tell it apart from a
        // failure.
        return QByteArray();
    }
    return file.readAll();
}

QString FileAccess::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the device to its end; false when a read fails.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool FileAccess::saveFile(const QString &path, const QByteArray &data)
{
    QFile existing(path);
    if (existing.exists()) {
        // An existing file that cannot be opened is not compared and falls through to be
        // overwritten.
        if (existing.open(QIODevice::ReadOnly)) {
            QCryptographicHash oldHash(QCryptographicHash::Md5);
            const bool readable = oldHash.addData(&existing);
            existing.close();
            // Equal content, including empty data over an empty file, ends here with false and no
            // write.
            if (readable && oldHash.result() == QCryptographicHash::hash(data, QCryptographicHash::Md5)) {
                qWarning().noquote() << "File already exists and not changed." << path;
                return false;
            }
            // Empty data removes the differing file; the result of the removal is only logged.
            if (data.isEmpty()) {
                const bool removed = existing.remove();
                qWarning().noquote() << "File already exists and changed will be removed..." << removed << path;
            } else {
                qWarning().noquote() << "File already exists and changed will be replaced..." << path;
            }
        }
    }
    if (data.isEmpty())
        return true;

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists()) {
        // A failed mkpath is only logged; the open below then fails.
        if (QDir().mkpath(folder))
            qInfo().noquote() << "Created app data destination directory. " << folder;
        else
            qWarning().noquote() << "Failed to create app data destination directory. " << folder;
    }

    // The new content goes to a temporary file next to the target and only replaces the
    // target once it is completely on disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "file open error!" << folder << "-" << path << ":" << file.errorString();
        // Every failure after the identical-content check still returns true.
        return true;
    }
    const bool written = file.write(data) == data.size();
    // A short write is discarded, so the target keeps its old content.
    if (!written)
        file.cancelWriting();
    if (!written || !file.commit()) {
        qWarning().noquote() << "FileAccess::saveFile: writing failed, previous content kept:" << path
                             << ":" << file.errorString();
        return true;
    }
    qDebug().noquote() << "Save file data size:" << data.size() << "--->" << path;
    return true;
}

bool FileAccess::fileMatchesMd5(const QString &path, const QString &digest)
{
    if (!QFile::exists(path))
        return false;
    // An unreadable file has no digest and matches nothing, not even an empty text.
    const QString actual = fileMd5(path);
    // The comparison is case-sensitive, so an upper-case digest never matches.
    return !actual.isEmpty() && actual == digest;
}
