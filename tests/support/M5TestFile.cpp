/*
 * Builds encrypted test firmware files. The plain text is a marker, three version bytes, a
 * deterministic application image and its MD5, which is then PKCS #7 padded, encrypted with
 * AES-ECB and Base64-encoded.
 */
#include "M5TestFile.h"

#include "AesTestEncryptor.h"

#include <QCryptographicHash>
#include <QStringList>

QByteArray M5TestFile::application(int size, quint8 seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + (i >> 8) + seed) & 0xFF);
    return bytes;
}

QByteArray M5TestFile::plainText(const QByteArray &marker, const QString &version, const QByteArray &application)
{
    QByteArray plain = marker;
    const QStringList parts = version.split(QLatin1Char('.'));
    // Missing parts count as 0 and each part keeps only its low byte, so "5.3" gives the bytes 5,
    // 3, 0.
    for (int i = 0; i < 3; ++i)
        plain.append(char(parts.value(i).toUInt() & 0xFF));
    plain.append(application);
    // The MD5 covers the marker, the version bytes and the application.
    plain.append(QCryptographicHash::hash(plain, QCryptographicHash::Md5));
    return plain;
}

QByteArray M5TestFile::encrypt(const QByteArray &plain, const QByteArray &key)
{
    return encryptUnpadded(AesTestEncryptor::padPkcs7(plain), key);
}

QByteArray M5TestFile::encryptUnpadded(const QByteArray &blocks, const QByteArray &key)
{
    return AesTestEncryptor::encryptEcb(blocks, key).toBase64();
}

QByteArray M5TestFile::make(const QString &version, const QByteArray &application)
{
    return encrypt(plainText(QByteArrayLiteral("Quorvex_M5"), version, application));
}
