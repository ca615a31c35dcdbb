/*
 * Expands an AES key word by word into Nr + 1 round keys, stored in a fixed buffer sized for 14
 * rounds. An unknown Nk/Nr pair or a key of the wrong length leaves the buffer zeroed and the
 * schedule invalid.
 */
#include "AesKeySchedule.h"

#include "AesTables.h"

#include <cstring>

AesKeySchedule::AesKeySchedule(const QByteArray &key, int nk, int nr)
    : m_nr(nr)
{
    const bool knownShape = (nk == 4 && nr == 10) || (nk == 6 && nr == 12) || (nk == 8 && nr == 14);
    if (!knownShape) {
        // An unknown shape falls back to 10 rounds, so rounds() and size() stay within the buffer.
        m_nr = 10;
        return;
    }
    if (key.size() != 4 * nk)
        return;

    std::memcpy(m_bytes.data(), key.constData(), size_t(key.size()));
    // For example, Nk = 4 and Nr = 10 give 44 words: 4 copied from the key and 40 derived.
    const int totalWords = 4 * (nr + 1);
    for (int i = nk; i < totalWords; ++i) {
        quint8 temp[4];
        std::memcpy(temp, &m_bytes[size_t(4 * (i - 1))], 4);
        if (i % nk == 0) {
            // RotWord, SubWord, then the round constant on the first byte.
            const quint8 first = temp[0];
            temp[0] = quint8(AesTables::kSbox[temp[1]] ^ AesTables::kRoundConstants[size_t(i / nk)]);
            temp[1] = AesTables::kSbox[temp[2]];
            temp[2] = AesTables::kSbox[temp[3]];
            temp[3] = AesTables::kSbox[first];
        } else if (nk > 6 && i % nk == 4) {
            for (quint8 &byte : temp)
                byte = AesTables::kSbox[byte];
        }
        for (int b = 0; b < 4; ++b)
            m_bytes[size_t(4 * i + b)] = quint8(m_bytes[size_t(4 * (i - nk) + b)] ^ temp[b]);
    }
    m_valid = true;
}
