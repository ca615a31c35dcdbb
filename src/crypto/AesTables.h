#pragma once

#include <QtGlobal>

#include <array>

// The fixed AES tables, worked out at compile time from GF(2^8) arithmetic with the reduction
// polynomial 0x11b, so no hand-typed constants can be wrong.
namespace AesTables {

using ByteTable = std::array<quint8, 256>;
using WordTable = std::array<quint32, 256>;

constexpr quint8 xtime(quint8 x)
{
    return quint8((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

constexpr quint8 multiply(quint8 a, quint8 b)
{
    quint8 product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

// Multiplicative inverse as a^254; 0 maps to 0.
constexpr quint8 inverse(quint8 a)
{
    quint8 result = 1;
    quint8 base = a;
    for (int exponent = 254; exponent; exponent >>= 1) {
        if (exponent & 1)
            result = multiply(result, base);
        base = multiply(base, base);
    }
    return a ? result : 0;
}

constexpr quint8 rotateLeft(quint8 x, int n)
{
    return quint8((x << n) | (x >> (8 - n)));
}

constexpr ByteTable makeSbox()
{
    ByteTable table{};
    for (int i = 0; i < 256; ++i) {
        const quint8 b = inverse(quint8(i));
        table[i] = quint8(b ^ rotateLeft(b, 1) ^ rotateLeft(b, 2) ^ rotateLeft(b, 3)
                          ^ rotateLeft(b, 4) ^ 0x63);
    }
    return table;
}

constexpr ByteTable makeInverse(const ByteTable &forward)
{
    ByteTable table{};
    for (int i = 0; i < 256; ++i)
        table[forward[i]] = quint8(i);
    return table;
}

constexpr ByteTable makeProducts(quint8 factor)
{
    ByteTable table{};
    for (int i = 0; i < 256; ++i)
        table[i] = multiply(quint8(i), factor);
    return table;
}

constexpr quint32 rotateRight(quint32 word, int n)
{
    return (word >> n) | (word << (32 - n));
}

// Inverse S-box followed by InvMixColumns, for an input byte in row `row` of a column: the
// column word (row 0 in the top byte) that this byte alone contributes.
constexpr WordTable makeInverseRoundTable(const ByteTable &inverseSbox, int row)
{
    WordTable table{};
    for (int i = 0; i < 256; ++i) {
        const quint8 s = inverseSbox[i];
        const quint32 word = (quint32(multiply(s, 0x0e)) << 24) | (quint32(multiply(s, 0x09)) << 16)
            | (quint32(multiply(s, 0x0d)) << 8) | quint32(multiply(s, 0x0b));
        table[i] = row ? rotateRight(word, 8 * row) : word;
    }
    return table;
}

// Index 0 is never used by the key schedule; 1..13 are successive powers of x.
constexpr std::array<quint8, 14> makeRoundConstants()
{
    std::array<quint8, 14> table{};
    table[0] = 0x8d;
    quint8 value = 1;
    for (int i = 1; i < 14; ++i) {
        table[i] = value;
        value = xtime(value);
    }
    return table;
}

inline constexpr ByteTable kSbox = makeSbox();
inline constexpr ByteTable kInverseSbox = makeInverse(kSbox);
inline constexpr std::array<quint8, 14> kRoundConstants = makeRoundConstants();

inline constexpr std::array<WordTable, 4> kInverseRound = {
    makeInverseRoundTable(kInverseSbox, 0), makeInverseRoundTable(kInverseSbox, 1),
    makeInverseRoundTable(kInverseSbox, 2), makeInverseRoundTable(kInverseSbox, 3)};

} // namespace AesTables
