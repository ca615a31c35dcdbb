#pragma once

#include <QtGlobal>

#include <array>

// The fixed AES tables, worked out at compile time from GF(2^8) arithmetic with the reduction
// polynomial 0x11b, so no hand-typed constants can be wrong.
namespace AesTables {

using ByteTable = std::array<quint8, 256>;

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

// Products used by InvMixColumns.
inline constexpr ByteTable kTimes9 = makeProducts(0x09);
inline constexpr ByteTable kTimes11 = makeProducts(0x0b);
inline constexpr ByteTable kTimes13 = makeProducts(0x0d);
inline constexpr ByteTable kTimes14 = makeProducts(0x0e);

} // namespace AesTables
