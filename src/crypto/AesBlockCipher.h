#pragma once

#include <QtGlobal>

#include <array>

class AesKeySchedule;

// The AES block transformation for one expanded key. The 16 bytes of a block fill the state
// column by column (byte n is row n % 4, column n / 4). Input and output may be the same
// buffer. The schedule must outlive this object and be valid.
class AesBlockCipher
{
public:
    static constexpr int kBlockLength = 16;

    explicit AesBlockCipher(const AesKeySchedule &schedule);

    void encryptBlock(const quint8 *in, quint8 *out) const;
    // Word-wise with combined lookup tables, because firmware images are decrypted whole.
    void decryptBlock(const quint8 *in, quint8 *out) const;

private:
    const AesKeySchedule &m_schedule;
    // Round keys as column words, rounds 1..Nr-1 passed through InvMixColumns so that the
    // inverse rounds can add them after mixing (the equivalent inverse cipher).
    std::array<quint32, 4 * 15> m_decryptKeys{};
};
