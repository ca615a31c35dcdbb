/*
 * Decrypts byte arrays with AES. Each call builds a key schedule and a block cipher, then feeds
 * the blocks through one of four mode loops. The constructor only maps the level to a key word
 * count and a round count. decrypt checks the IV, the key and the length before any block is
 * touched. Padding removal is handed to the padding remover.
 */
#include "AesCipher.h"

#include "AesBlockCipher.h"
#include "AesKeySchedule.h"
#include "AesPaddingRemover.h"

namespace {

constexpr int kBlock = AesCipher::kBlockLength;

const quint8 *bytes(const QByteArray &data, int offset = 0)
{
    return reinterpret_cast<const quint8 *>(data.constData()) + offset;
}

quint8 *bytes(QByteArray &data, int offset = 0)
{
    return reinterpret_cast<quint8 *>(data.data()) + offset;
}

void xorInto(quint8 *target, const quint8 *source, int length)
{
    for (int i = 0; i < length; ++i)
        target[i] ^= source[i];
}

QByteArray decryptEcb(const AesBlockCipher &cipher, const QByteArray &in)
{
    // The output has the same size as the input. ECB and CBC only reach this point with whole
    // blocks, so every byte gets written.
    QByteArray out(in.size(), Qt::Uninitialized);
    for (int offset = 0; offset < in.size(); offset += kBlock)
        cipher.decryptBlock(bytes(in, offset), bytes(out, offset));
    return out;
}

QByteArray decryptCbc(const AesBlockCipher &cipher, const QByteArray &in, const QByteArray &iv)
{
    QByteArray out(in.size(), Qt::Uninitialized);
    const quint8 *chain = bytes(iv);
    for (int offset = 0; offset < in.size(); offset += kBlock) {
        cipher.decryptBlock(bytes(in, offset), bytes(out, offset));
        // Plain block k is D(C_k) XOR C_(k-1), with the IV used for k = 0. chain points into the
        // input, so writing to out never disturbs it.
        xorInto(bytes(out, offset), chain, kBlock);
        chain = bytes(in, offset);
    }
    return out;
}

// CFB with full 128-bit segments: block k is C_k XOR E(C_(k-1)), with the IV before C_0.
QByteArray decryptCfb(const AesBlockCipher &cipher, const QByteArray &in, const QByteArray &iv)
{
    // Works on a copy of the input with a key stream XORed over it. A short last block uses only
    // qMin bytes of the stream; 20 bytes give one full block and then 4 bytes.
    QByteArray out = in;
    const quint8 *previous = bytes(iv);
    quint8 stream[kBlock];
    for (int offset = 0; offset < in.size(); offset += kBlock) {
        cipher.encryptBlock(previous, stream);
        xorInto(bytes(out, offset), stream, qMin(kBlock, in.size() - offset));
        // The next stream block comes from the cipher text, so it is read from in, not from the
        // output being built.
        previous = bytes(in, offset);
    }
    return out;
}

QByteArray decryptOfb(const AesBlockCipher &cipher, const QByteArray &in, const QByteArray &iv)
{
    QByteArray out = in;
    quint8 stream[kBlock];
    const quint8 *previous = bytes(iv);
    for (int offset = 0; offset < in.size(); offset += kBlock) {
        cipher.encryptBlock(previous, stream);
        xorInto(bytes(out, offset), stream, qMin(kBlock, in.size() - offset));
        // OFB feeds each stream block back into the next encryption, so the key stream never
        // depends on the cipher text. Encrypting from stream into stream works because the block
        // cipher accepts one buffer as both input and output.
        previous = stream;
    }
    return out;
}

} // namespace

AesCipher::AesCipher(int level, int mode, int padding)
    : m_level(level)
    , m_mode(mode)
    , m_padding(padding)
{
    // The level maps to Nk and Nr as 4/10, 6/12 or 8/14. For example, Aes256 needs 8 words, a
    // 32-byte key.
    switch (level) {
    case Aes192:
        m_nk = 6;
        m_nr = 12;
        break;
    case Aes256:
        m_nk = 8;
        m_nr = 14;
        break;
    default:
        m_nk = 4;
        m_nr = 10;
        break;
    }
    m_keyLength = 4 * m_nk;
}

QByteArray AesCipher::decrypt(const QByteArray &cipherText, const QByteArray &key, const QByteArray &iv) const
{
    // The IV is checked before the key schedule is built. ECB skips this check.
    if (m_mode != ECB && iv.size() != kBlock)
        return {};
    const AesKeySchedule schedule(key, m_nk, m_nr);
    if (!schedule.isValid())
        return {};
    const AesBlockCipher cipher(schedule);
    const bool wholeBlocks = cipherText.size() % kBlock == 0;

    switch (m_mode) {
    case ECB:
        return wholeBlocks ? decryptEcb(cipher, cipherText) : QByteArray();
    case CBC:
        return wholeBlocks ? decryptCbc(cipher, cipherText, iv) : QByteArray();
    case CFB:
        return decryptCfb(cipher, cipherText, iv);
    case OFB:
        return decryptOfb(cipher, cipherText, iv);
    default:
        return {};
    }
}

QByteArray AesCipher::stripPadding(const QByteArray &data, int padding)
{
    switch (padding) {
    case Zero:
        return AesPaddingRemover::stripZero(data);
    case Pkcs7:
        return AesPaddingRemover::stripPkcs7(data);
    case Iso:
        return AesPaddingRemover::stripIso(data);
    default:
        return data;
    }
}
