/*
 * Implements AES encryption for building encrypted test inputs. The S-box is built from field
 * arithmetic on first use. expandKey turns a 16-, 24- or 32-byte key into every round key, and
 * cipher encrypts one 16-byte state in place with them. encryptEcb checks the sizes, expands the
 * key once and runs cipher over each block, while encryptBlock and padPkcs7 are small helpers
 * around that path.
 */
#include "AesTestEncryptor.h"

namespace {

unsigned char xtime(unsigned char x)
{
    // Multiplication by x in GF(2^8): shift left and, when the top bit falls out, reduce with the
    // AES polynomial's low byte 0x1B, so 0x80 becomes 0x1B.
    return static_cast<unsigned char>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

unsigned char multiply(unsigned char a, unsigned char b)
{
    unsigned char product = 0;
    // Shift-and-add product: for each set bit of b, the matching power-of-x multiple of a is XORed
    // in; for example a times 3 is a ^ xtime(a).
    while (b) {
        if (b & 1)
            product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

// The S-box computed from its definition: the multiplicative inverse in GF(2^8) followed by
// the affine transform, so the table is not copied from anywhere.
const unsigned char *sbox()
{
    static unsigned char table[256];
    static bool built = false;
    if (!built) {
        for (int x = 0; x < 256; ++x) {
            unsigned char inverse = 0;
            // Brute-force search for the y with x*y == 1; 0 has no inverse and keeps 0, as the
            // definition requires.
            for (int y = 1; y < 256 && x != 0; ++y) {
                if (multiply(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) == 1) {
                    inverse = static_cast<unsigned char>(y);
                    break;
                }
            }
            unsigned char s = inverse;
            unsigned char result = 0x63;
            // XORs the inverse with its four left rotations and the constant, which is the affine
            // transform written without a matrix.
            for (int i = 0; i < 5; ++i) {
                result ^= s;
                s = static_cast<unsigned char>((s << 1) | (s >> 7));
            }
            table[x] = result;
        }
        built = true;
    }
    return table;
}

} // namespace

QByteArray AesTestEncryptor::expandKey(const QByteArray &key)
{
    // nk is the key length in words: 4, 6 or 8 give 10, 12 or 14 rounds and 44, 52 or 60 words,
    // one 16-byte key per round plus the initial one. The size is not checked here; encryptEcb
    // checks it before calling.
    const int nk = key.size() / 4;
    const int rounds = nk + 6;
    const int words = 4 * (rounds + 1);
    QByteArray w(words * 4, '\0');
    auto *out = reinterpret_cast<unsigned char *>(w.data());
    for (int i = 0; i < key.size(); ++i)
        out[i] = static_cast<unsigned char>(key.at(i));
    const unsigned char *s = sbox();
    unsigned char rcon = 1;
    for (int i = nk; i < words; ++i) {
        unsigned char temp[4] = {out[4 * i - 4], out[4 * i - 3], out[4 * i - 2], out[4 * i - 1]};
        // On every nk-th word: rotate one byte left, substitute through the S-box and XOR the
        // round constant into the first byte. rcon doubles each time, so 0x80 is followed by 0x1B.
        if (i % nk == 0) {
            const unsigned char first = temp[0];
            temp[0] = static_cast<unsigned char>(s[temp[1]] ^ rcon);
            temp[1] = s[temp[2]];
            temp[2] = s[temp[3]];
            temp[3] = s[first];
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Only 32-byte keys (nk 8) get this extra substitution halfway between the rotated
            // words.
            for (unsigned char &byte : temp)
                byte = s[byte];
        }
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<unsigned char>(out[4 * (i - nk) + j] ^ temp[j]);
    }
    return w;
}

void AesTestEncryptor::cipher(unsigned char state[16], const QByteArray &roundKeys, int rounds)
{
    const auto *keys = reinterpret_cast<const unsigned char *>(roundKeys.constData());
    const unsigned char *s = sbox();
    auto addRoundKey = [&](int round) {
        for (int i = 0; i < 16; ++i)
            state[i] ^= keys[16 * round + i];
    };
    // Round 0 only adds the first key and rounds 1..rounds use keys 1..rounds, so roundKeys must
    // hold 16*(rounds+1) bytes, which is exactly what expandKey produces.
    addRoundKey(0);
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < 16; ++i)
            state[i] = s[state[i]];
        // Byte n sits in row n % 4, column n / 4; row r moves r columns to the left.
        unsigned char shifted[16];
        // For example, in column 0 row 1 takes its byte from column 1 and row 3 takes its byte
        // from column 3.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                shifted[4 * c + r] = state[4 * ((c + r) % 4) + r];
        for (int i = 0; i < 16; ++i)
            state[i] = shifted[i];
        if (round != rounds) {
            for (int c = 0; c < 4; ++c) {
                unsigned char *col = state + 4 * c;
                const unsigned char a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                // Each column is multiplied by the fixed matrix of 2, 3, 1, 1, rotated per row:
                // xtime(a) is 2a and xtime(a) ^ a is 3a.
                col[0] = static_cast<unsigned char>(xtime(a0) ^ xtime(a1) ^ a1 ^ a2 ^ a3);
                col[1] = static_cast<unsigned char>(a0 ^ xtime(a1) ^ xtime(a2) ^ a2 ^ a3);
                col[2] = static_cast<unsigned char>(a0 ^ a1 ^ xtime(a2) ^ xtime(a3) ^ a3);
                col[3] = static_cast<unsigned char>(xtime(a0) ^ a0 ^ a1 ^ a2 ^ xtime(a3));
            }
        }
        addRoundKey(round);
    }
}

QByteArray AesTestEncryptor::encryptBlock(const QByteArray &block16, const QByteArray &key)
{
    return block16.size() == 16 ? encryptEcb(block16, key) : QByteArray();
}

QByteArray AesTestEncryptor::encryptEcb(const QByteArray &plainText, const QByteArray &key)
{
    // An empty plain text with a valid key also comes back empty, the same as a rejected input.
    if ((key.size() != 16 && key.size() != 24 && key.size() != 32) || plainText.size() % 16 != 0)
        return QByteArray();
    const QByteArray roundKeys = expandKey(key);
    const int rounds = key.size() / 4 + 6;
    QByteArray out = plainText;
    for (int offset = 0; offset < out.size(); offset += 16)
        cipher(reinterpret_cast<unsigned char *>(out.data() + offset), roundKeys, rounds);
    return out;
}

QByteArray AesTestEncryptor::padPkcs7(const QByteArray &data)
{
    // pad is between 1 and 16: 20 bytes get 12 bytes of value 12 for a total of 32, and 32 bytes
    // get a whole block of 16s.
    const int pad = 16 - data.size() % 16;
    return data + QByteArray(pad, char(pad));
}
