#include "AesBlockCipher.h"

#include "AesKeySchedule.h"
#include "AesTables.h"

#include <array>
#include <cstring>

namespace {

using State = std::array<quint8, 16>;

// Source positions for ShiftRows and InvShiftRows: row r turns left (or right) by r columns.
constexpr std::array<int, 16> makeShift(int direction)
{
    std::array<int, 16> from{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            from[size_t(row + 4 * column)] = row + 4 * ((column + direction * row + 8) % 4);
    return from;
}

constexpr std::array<int, 16> kShiftFrom = makeShift(+1);
constexpr std::array<int, 16> kInverseShiftFrom = makeShift(-1);

void addRoundKey(State &state, const quint8 *roundKey)
{
    for (size_t i = 0; i < 16; ++i)
        state[i] ^= roundKey[i];
}

// ShiftRows and SubBytes together (their order does not matter).
void shiftAndSubstitute(State &state, const std::array<int, 16> &from, const AesTables::ByteTable &box)
{
    const State old = state;
    for (size_t i = 0; i < 16; ++i)
        state[i] = box[old[size_t(from[i])]];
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
        state[c + 3] = quint8(a3 ^ all ^ xtime(quint8(a3 ^ a0)));
    }
}

void inverseMixColumns(State &state)
{
    using namespace AesTables;
    for (size_t c = 0; c < 16; c += 4) {
        const quint8 a0 = state[c], a1 = state[c + 1], a2 = state[c + 2], a3 = state[c + 3];
        state[c] = quint8(kTimes14[a0] ^ kTimes11[a1] ^ kTimes13[a2] ^ kTimes9[a3]);
        state[c + 1] = quint8(kTimes9[a0] ^ kTimes14[a1] ^ kTimes11[a2] ^ kTimes13[a3]);
        state[c + 2] = quint8(kTimes13[a0] ^ kTimes9[a1] ^ kTimes14[a2] ^ kTimes11[a3]);
        state[c + 3] = quint8(kTimes11[a0] ^ kTimes13[a1] ^ kTimes9[a2] ^ kTimes14[a3]);
    }
}

} // namespace

AesBlockCipher::AesBlockCipher(const AesKeySchedule &schedule)
    : m_schedule(schedule)
{
}

void AesBlockCipher::encryptBlock(const quint8 *in, quint8 *out) const
{
    const int nr = m_schedule.rounds();
    State state;
    std::memcpy(state.data(), in, 16);
    addRoundKey(state, m_schedule.roundKey(0));
    for (int round = 1; round < nr; ++round) {
        shiftAndSubstitute(state, kShiftFrom, AesTables::kSbox);
        mixColumns(state);
        addRoundKey(state, m_schedule.roundKey(round));
    }
    shiftAndSubstitute(state, kShiftFrom, AesTables::kSbox);
    addRoundKey(state, m_schedule.roundKey(nr));
    std::memcpy(out, state.data(), 16);
}

void AesBlockCipher::decryptBlock(const quint8 *in, quint8 *out) const
{
    const int nr = m_schedule.rounds();
    State state;
    std::memcpy(state.data(), in, 16);
    addRoundKey(state, m_schedule.roundKey(nr));
    for (int round = nr - 1; round >= 1; --round) {
        shiftAndSubstitute(state, kInverseShiftFrom, AesTables::kInverseSbox);
        addRoundKey(state, m_schedule.roundKey(round));
        inverseMixColumns(state);
    }
    shiftAndSubstitute(state, kInverseShiftFrom, AesTables::kInverseSbox);
    addRoundKey(state, m_schedule.roundKey(0));
    std::memcpy(out, state.data(), 16);
}
