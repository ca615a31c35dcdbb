#pragma once

#include <QByteArray>

// AES encryption for tests only (the product only decrypts): the forward block cipher for
// 128-, 192- and 256-bit keys, ECB over whole blocks, and PKCS #7 padding.
class AesTestEncryptor
{
public:
    // key: 16, 24 or 32 bytes; anything else gives an empty result, as does a plain text that is
    // not whole 16-byte blocks.
    static QByteArray encryptEcb(const QByteArray &plainText, const QByteArray &key);
    static QByteArray encryptBlock(const QByteArray &block16, const QByteArray &key);
    // Pads to whole blocks: n bytes of value n, a full block when already whole.
    static QByteArray padPkcs7(const QByteArray &data);

private:
    static QByteArray expandKey(const QByteArray &key);
    static void cipher(unsigned char state[16], const QByteArray &roundKeys, int rounds);
};
