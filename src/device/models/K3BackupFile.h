#pragma once

#include <QByteArray>
#include <QString>

// The ".bkp" data backup file: the saved flash content followed by its MD5 digest, the whole
// scrambled with a key made from the adapter's serial number, so it opens only on that adapter.
class K3BackupFile
{
public:
    static constexpr int ContentSize = 0x3C400;
    static constexpr int DigestSize = 16;
    static constexpr int FileSize = ContentSize + DigestSize;

    static QByteArray key(const QString &serialNumber);
    // XOR with the key, byte i with key[i mod 16]; the same call unscrambles.
    static QByteArray scramble(const QByteArray &bytes, const QByteArray &key);

    // Content (zero-padded or cut to ContentSize) as file bytes for the given adapter.
    static QByteArray encode(const QByteArray &content, const QString &serialNumber);
    // The content of file bytes when their digest checks out for the given adapter.
    static bool decode(const QByteArray &file, const QString &serialNumber, QByteArray *content);

    // Writes bytes to path through a temporary file beside it, replacing an old file only when
    // the new one is complete. errorText receives the reason of a failure.
    static bool save(const QString &path, const QByteArray &bytes, QString *errorText);
    // Reads a file of at most maxSize bytes; false when it cannot be read or is larger.
    static bool load(const QString &path, qint64 maxSize, QByteArray *bytes);
};
