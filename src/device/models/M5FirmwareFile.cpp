/*
 * Turns an encrypted firmware file into its version and application image. decrypt strips
 * whitespace, decodes the Base64, decrypts with the fixed key and checks the PKCS #7 padding by
 * hand. decode then checks the MD5 digest, the model marker, the image size and the capacity, in
 * that order. A file that fails decryption comes back empty, so decode reports it as Damaged, not
 * WrongModel.
 */
#include "M5FirmwareFile.h"

#include "AesCipher.h"
#include "M5FlashPlan.h"

#include <QCryptographicHash>

QByteArray M5FirmwareFile::marker()
{
    return QByteArrayLiteral("Quorvex_M5");
}

QByteArray M5FirmwareFile::key()
{
    return QStringLiteral("Tq8#Lm2@Wv9!Rx4&").toUtf8();
}

QByteArray M5FirmwareFile::decrypt(const QByteArray &file)
{
    // Line breaks and spaces around the Base64 text are not part of it.
    QByteArray text = file;
    text.replace('\r', QByteArray()).replace('\n', QByteArray()).replace(' ', QByteArray()).replace('\t', QByteArray());
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray cipherText = decoded.decoded;
    // With AbortOnBase64DecodingErrors, any stray character makes decoded false.
    if (!decoded || cipherText.isEmpty() || cipherText.size() % AesCipher::kBlockLength != 0)
        return QByteArray();
    const AesCipher aes(AesCipher::Aes128, AesCipher::ECB, AesCipher::Pkcs7);
    const QByteArray padded = aes.decrypt(cipherText, key());
    // The size check requires decrypt to return every byte, padding included, so the pad can be
    // inspected here before stripPadding removes it.
    if (padded.size() != cipherText.size())
        return QByteArray();
    // Every pad byte must carry the pad length; anything else is a wrong key or a damaged file.
    const int pad = quint8(padded.at(padded.size() - 1));
    // Example: a last byte of 3 makes the loop require the final three bytes to be 3 each; a last
    // byte of 0, or one above the block length, fails at once.
    if (pad < 1 || pad > AesCipher::kBlockLength)
        return QByteArray();
    for (int i = padded.size() - pad; i < padded.size(); ++i) {
        if (quint8(padded.at(i)) != pad)
            return QByteArray();
    }
    return AesCipher::stripPadding(padded, AesCipher::Pkcs7);
}

M5FirmwareFile::Result M5FirmwareFile::decode(const QByteArray &file, quint8 version[3], QByteArray *application)
{
    return decode(file, marker(), M5FlashPlan::ApplicationCapacity, version, application);
}

M5FirmwareFile::Result M5FirmwareFile::decode(const QByteArray &file, const QByteArray &marker, qint64 capacity,
                                              quint8 version[3], QByteArray *application)
{
    const QByteArray plain = decrypt(file);
    const int length = plain.size();
    // Anything shorter than a digest fails here, including the empty result of a failed decrypt.
    if (length < DigestSize)
        return Damaged;
    const QByteArray body = plain.left(length - DigestSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Md5) != plain.right(DigestSize))
        return Damaged;
    // The digest is checked first, so only an intact file can be WrongModel. Overhead is 29 bytes:
    // a 1045-byte plain text gives a 1029-byte body, the version in bytes 10 to 12 and a 1016-byte
    // image from byte 13.
    if (length < Overhead || !body.startsWith(marker))
        return WrongModel;
    const QByteArray image = body.mid(MarkerSize + 3);
    if (image.isEmpty())
        return Empty;
    if (image.size() > capacity)
        return TooLarge;
    // The outputs are written only here, after every check has passed.
    for (int i = 0; i < 3; ++i)
        version[i] = quint8(body.at(MarkerSize + i));
    *application = image;
    return Ok;
}
