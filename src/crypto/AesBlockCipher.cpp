/*
 * Runs one AES block either forward through byte-wise rounds or backward through the equivalent
 * inverse cipher on 32-bit column words with combined lookup tables. The constructor derives the
 * decryption round keys from the schedule once. encryptBlock reads its round keys straight from
 * the schedule on every call. Both methods copy the input into local state before writing the
 * output, so passing one buffer as both input and output is allowed.
 */
#include "AesBlockCipher.h"

#include "AesKeySchedule.h"
#include "AesTables.h"

#include <array>
#include <cstring>

namespace {

using State = std::array<quint8, 16>;

// Source positions for ShiftRows: row r turns left by r columns.
constexpr std::array<int, 16> makeShift()
{
    // from[i] holds the state index that byte i is taken from. For example, row 1 of column 0 (i =
    // 1) gives 1 + 4 * 1 = 5, which is row 1 of column 1, so that row turns left by one.
    std::array<int, 16> from{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            from[size_t(row + 4 * column)] = row + 4 * ((column + row) % 4);
    return from;
}

constexpr std::array<int, 16> kShiftFrom = makeShift();

void addRoundKey(State &state, const quint8 *roundKey)
{
    for (size_t i = 0; i < 16; ++i)
        state[i] ^= roundKey[i];
}

// ShiftRows and SubBytes together (their order does not matter).
void shiftRowsAndSubBytes(State &state)
{
    // Each output byte reads a different input position, so shifting in place would overwrite
    // sources that are still to be read.
    const State old = state;
    for (size_t i = 0; i < 16; ++i)
        state[i] = AesTables::kSbox[old[size_t(kShiftFrom[i])]];
}

void mixColumns(State &state)
{
    using AesTables::xtime;
    for (size_t c = 0; c < 16; c += 4) {
        const quint8 a0 = state[c], a1 = state[c + 1], a2 = state[c + 2], a3 = state[c + 3];
        const quint8 all = quint8(a0 ^ a1 ^ a2 ^ a3);
        // 2a ^ 3b ^ c ^ d == a ^ all ^ 2(a ^ b)
        state[c] = quint8(a0 ^ all ^ xtime(quint8(a0 ^ a1)));
        state[c + 1] = quint8(a1 ^ all ^ xtime(quint8(a1 ^ a2)));
        state[c + 2] = quint8(a2 ^ all ^ xtime(quint8(a2 ^ a3)));
        // The last row wraps around to a0, which completes the rotation of the coefficient row
        // across the four outputs.
        state[c + 3] = quint8(a3 ^ all ^ xtime(quint8(a3 ^ a0)));
    }
}

quint32 loadColumn(const quint8 *bytes)
{
    // Big-endian: row 0 of the column becomes the top byte, the layout the inverse round tables
    // expect.
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
}

void storeColumn(quint32 word, quint8 *bytes)
{
    bytes[0] = quint8(word >> 24);
    bytes[1] = quint8(word >> 16);
    bytes[2] = quint8(word >> 8);
    bytes[3] = quint8(word);
}

// Used only on round keys, where no S-box step is wanted.
quint32 inverseMixColumn(quint32 word)
{
    using namespace AesTables;
    // The round tables start with the inverse S-box; the forward S-box undoes it.
    return kInverseRound[0][kSbox[word >> 24]] ^ kInverseRound[1][kSbox[(word >> 16) & 0xff]]
        ^ kInverseRound[2][kSbox[(word >> 8) & 0xff]] ^ kInverseRound[3][kSbox[word & 0xff]];
}

} // namespace

AesBlockCipher::AesBlockCipher(const AesKeySchedule &schedule)
    : m_schedule(schedule)
{
    const int nr = schedule.rounds();
    for (int round = 0; round <= nr; ++round) {
        for (int column = 0; column < 4; ++column) {
            const quint32 word = loadColumn(schedule.roundKey(round) + 4 * column);
            // The first and last round keys are added outside any InvMixColumns step, so they stay
            // as they are. With Nr = 10, only rounds 1 to 9 are transformed.
            const bool mixed = round > 0 && round < nr;
            m_decryptKeys[size_t(4 * round + column)] = mixed ? inverseMixColumn(word) : word;
        }
    }
}

void AesBlockCipher::encryptBlock(const quint8 *in, quint8 *out) const
{
    const int nr = m_schedule.rounds();
    State state;
    std::memcpy(state.data(), in, 16);
    addRoundKey(state, m_schedule.roundKey(0));
    for (int round = 1; round < nr; ++round) {
        shiftRowsAndSubBytes(state);
        mixColumns(state);
        addRoundKey(state, m_schedule.roundKey(round));
    }
    shiftRowsAndSubBytes(state);
    addRoundKey(state, m_schedule.roundKey(nr));
    std::memcpy(out, state.data(), 16);
}

void AesBlockCipher::decryptBlock(const quint8 *in, quint8 *out) const
{
    // Plain pointers and arrays keep unoptimised builds usable for whole firmware images.
    const quint32 *td0 = AesTables::kInverseRound[0].data();
    const quint32 *td1 = AesTables::kInverseRound[1].data();
    const quint32 *td2 = AesTables::kInverseRound[2].data();
    const quint32 *td3 = AesTables::kInverseRound[3].data();
    const quint8 *inverseSbox = AesTables::kInverseSbox.data();
    const int nr = m_schedule.rounds();
    // Decryption uses the keys backwards, so it starts at round Nr, at word index 4 * Nr.
    const quint32 *key = m_decryptKeys.data() + 4 * nr;

    quint32 s[4];
    quint32 t[4];
    for (int c = 0; c < 4; ++c)
        s[c] = loadColumn(in + 4 * c) ^ key[c];

    // InvShiftRows moves row r of column c - r into column c; the tables do InvSubBytes and
    // InvMixColumns.
    for (int round = nr - 1; round >= 1; --round) {
        key -= 4;
        for (int c = 0; c < 4; ++c) {
            // (c + 3) & 3 is c - 1 modulo 4. For example, for c = 0, row 1 comes from column 3 and
            // row 3 from column 1.
            t[c] = td0[s[c] >> 24] ^ td1[(s[(c + 3) & 3] >> 16) & 0xff] ^ td2[(s[(c + 2) & 3] >> 8) & 0xff]
                ^ td3[s[(c + 1) & 3] & 0xff] ^ key[c];
        }
        std::memcpy(s, t, sizeof s);
    }

    // The final round has no InvMixColumns, so it uses the plain inverse S-box and the unchanged
    // round-0 key.
    key -= 4;
    for (int c = 0; c < 4; ++c) {
        const quint32 word = (quint32(inverseSbox[s[c] >> 24]) << 24)
            | (quint32(inverseSbox[(s[(c + 3) & 3] >> 16) & 0xff]) << 16)
            | (quint32(inverseSbox[(s[(c + 2) & 3] >> 8) & 0xff]) << 8)
            | quint32(inverseSbox[s[(c + 1) & 3] & 0xff]);
        storeColumn(word ^ key[c], out + 4 * c);
    }
}
