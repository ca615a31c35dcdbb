#pragma once

#include <QByteArray>
#include <QString>

// Encrypted M5 firmware files for tests, made the way the maker makes them: marker, version
// bytes, application and MD5 digest, padded (PKCS #7), encrypted with AES-128 ECB and written as
// Base64 text. Each step can be spoiled to make a bad file.
class M5TestFile
{
public:
    // The key text, written out here so a wrong key in the product shows.
    static QByteArray key() { return QByteArrayLiteral("Tq8#Lm2@Wv9!Rx4&"); }

    // An application image whose bytes follow a pattern of their own.
    static QByteArray application(int size, quint8 seed = 11);
    // marker + version + application + MD5 of those.
    static QByteArray plainText(const QByteArray &marker, const QString &version, const QByteArray &application);
    // Base64 of the AES-128 ECB encryption of the padded plain text.
    static QByteArray encrypt(const QByteArray &plain, const QByteArray &key = M5TestFile::key());
    // Base64 of the encryption of bytes that are already whole blocks (no padding added).
    static QByteArray encryptUnpadded(const QByteArray &blocks, const QByteArray &key = M5TestFile::key());
    // A good file.
    static QByteArray make(const QString &version, const QByteArray &application);
};
