#pragma once

#include <QByteArray>
#include <QObject>

// AES decryption (128-, 192- and 256-bit keys) in ECB, CBC, CFB or OFB mode, plus removal of
// zero, PKCS #7 or ISO/IEC 7816-4 padding. The program only ever decrypts, so there is no
// encryption entry point. decrypt() keeps no key material or working state in the object.
//
// Typical use (firmware files):
//     AesCipher aes(AesCipher::Aes128, AesCipher::ECB, AesCipher::Pkcs7);
//     const QByteArray plain = AesCipher::stripPadding(aes.decrypt(data, key), AesCipher::Pkcs7);
class AesCipher : public QObject
{
    Q_OBJECT
public:
    enum AesLevel { Aes128 = 0, Aes192 = 1, Aes256 = 2 };
    Q_ENUM(AesLevel)

    enum AesMode { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
    Q_ENUM(AesMode)

    enum AesPadding { Zero = 0, Pkcs7 = 1, Iso = 2 };
    Q_ENUM(AesPadding)

    // A level outside Aes128..Aes256 is treated as Aes128. The padding is kept for reference
    // only; decrypt() never removes padding, callers pass the scheme to stripPadding().
    AesCipher(int level, int mode, int padding);

    // Returns the plain text with its padding still in place, or an empty array when the input
    // cannot be decrypted: a key whose length is not the level's key length, an IV that is not
    // 16 bytes in CBC, CFB or OFB (ECB ignores the IV), a cipher text that is not whole blocks
    // in ECB or CBC, or an unknown mode. CFB and OFB accept any cipher-text length.
    QByteArray decrypt(const QByteArray &cipherText, const QByteArray &key,
                       const QByteArray &iv = QByteArray()) const;

    // A copy of data with the padding of the given scheme removed; data whose padding does not
    // fit the scheme, and an unknown scheme, give the copy unchanged.
    static QByteArray stripPadding(const QByteArray &data, int padding);

    int level() const { return m_level; }
    int mode() const { return m_mode; }
    int padding() const { return m_padding; }
    int keyLength() const { return m_keyLength; }
    int rounds() const { return m_nr; }

    static constexpr int kBlockLength = 16;

private:
    int m_level;
    int m_mode;
    int m_nk;
    int m_keyLength;
    int m_nr;
    int m_padding;
};
