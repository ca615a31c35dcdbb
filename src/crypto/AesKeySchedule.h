#pragma once

#include <QByteArray>

#include <array>

// The expanded key of one AES key: Nr + 1 round keys of 16 bytes each. A key whose length is
// not 4 * nk bytes is refused (isValid() false, every round key zero) instead of being read
// past its end.
class AesKeySchedule
{
public:
    static constexpr int kMaxRounds = 14;

    // nk is the key length in 32-bit words (4, 6 or 8) and nr the matching number of rounds.
    AesKeySchedule(const QByteArray &key, int nk, int nr);

    bool isValid() const { return m_valid; }
    int rounds() const { return m_nr; }
    // Bytes 16 * round .. 16 * round + 15 of the expanded key.
    const quint8 *roundKey(int round) const { return m_bytes.data() + 16 * round; }
    int size() const { return 16 * (m_nr + 1); }

private:
    std::array<quint8, 16 * (kMaxRounds + 1)> m_bytes{};
    int m_nr;
    bool m_valid = false;
};
