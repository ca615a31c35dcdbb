/*
 * Packs a flash dump into a backup file and back. encode pads or cuts the content to ContentSize,
 * appends its MD5 digest and XOR-scrambles the whole with the MD5 of the serial number; decode
 * undoes the XOR and accepts the body only when the trailing digest matches. save and load handle
 * the file itself, with save writing through QSaveFile so that a failed write leaves any older
 * file in place.
 */
#include "K3BackupFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QByteArray K3BackupFile::key(const QString &serialNumber)
{
    // The serial's local 8-bit bytes are hashed, so the key is always 16 bytes and differs from
    // one serial to the next.
    return QCryptographicHash::hash(serialNumber.toLocal8Bit(), QCryptographicHash::Md5);
}

QByteArray K3BackupFile::scramble(const QByteArray &bytes, const QByteArray &key)
{
    QByteArray out = bytes;
    // With an empty key the modulo below would divide by zero, so the bytes are returned unchanged
    // instead.
    if (key.isEmpty())
        return out;
    for (int i = 0; i < out.size(); ++i)
        out[i] = char(out.at(i) ^ key.at(i % key.size()));
    return out;
}

QByteArray K3BackupFile::encode(const QByteArray &content, const QString &serialNumber)
{
    QByteArray body = content.left(ContentSize);
    body.append(QByteArray(ContentSize - body.size(), '\0'));
    body.append(QCryptographicHash::hash(body, QCryptographicHash::Md5));
    return scramble(body, key(serialNumber));
}

bool K3BackupFile::decode(const QByteArray &file, const QString &serialNumber, QByteArray *content)
{
    // A file shorter than the digest has no body to check.
    if (file.size() < DigestSize)
        return false;
    const QByteArray plain = scramble(file, key(serialNumber));
    // Any body length is accepted when the digest matches; unscrambling with another adapter's
    // serial gives a mismatching digest, and the function returns false.
    const QByteArray body = plain.left(plain.size() - DigestSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Md5) != plain.right(DigestSize))
        return false;
    *content = body;
    return true;
}

bool K3BackupFile::save(const QString &path, const QByteArray &bytes, QString *errorText)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *errorText = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *errorText = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *errorText = file.errorString();
        // Discards the temporary file, so an older file at path stays as it was.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *errorText = file.errorString();
        return false;
    }
    return true;
}

bool K3BackupFile::load(const QString &path, qint64 maxSize, QByteArray *bytes)
{
    QFile file(path);
    // The size is checked before reading to refuse large files early, and checked again after
    // reading because the file can change in between.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxSize)
        return false;
    *bytes = file.readAll();
    return bytes->size() <= maxSize;
}
