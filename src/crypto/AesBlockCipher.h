#pragma once

#include <QtGlobal>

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
    void decryptBlock(const quint8 *in, quint8 *out) const;

private:
    const AesKeySchedule &m_schedule;
};
