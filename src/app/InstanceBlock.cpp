/*
 * Reads and writes the shared instance record at fixed offsets in raw memory. Every mutator ends
 * by storing the CRC of the first 144 bytes. isConsistent compares that stored CRC with a freshly
 * computed one, which lets readers tell a completed record from any other content.
 */
#include "InstanceBlock.h"

#include <QByteArray>

#include <cstring>

namespace {

template <typename T>
T load(const uchar *at)
{
    // memcpy reads fields at any alignment from memory another process wrote, without casting the
    // pointer to the field type.
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <typename T>
void store(uchar *at, T value)
{
    std::memcpy(at, &value, sizeof(T));
}

// Longest prefix of at most limit bytes that does not end inside a UTF-8 sequence.
int utf8Prefix(const QByteArray &text, int limit)
{
    if (text.size() <= limit)
        return text.size();
    // With limit 127 and a two-byte character in bytes 126-127, byte 127 is a continuation byte.
    // So end steps back to 126, and the prefix is 126 bytes.
    int end = limit;
    // A continuation byte at the cut means the character starting before it is cut off.
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

InstanceBlock::InstanceBlock(void *memory)
    : m_bytes(static_cast<uchar *>(memory))
{
}

quint16 InstanceBlock::storedChecksum() const
{
    return load<quint16>(m_bytes + ChecksumAt);
}

quint16 InstanceBlock::computedChecksum() const
{
    // Covers every field but the checksum itself and the padding after it.
    return qChecksum(reinterpret_cast<const char *>(m_bytes), ChecksumAt, Qt::ChecksumIso3309);
}

bool InstanceBlock::isConsistent() const
{
    return storedChecksum() == computedChecksum();
}

bool InstanceBlock::primaryRunning() const
{
    return m_bytes[RunningAt] != 0;
}

quint32 InstanceBlock::secondaryCount() const
{
    return load<quint32>(m_bytes + SecondaryCountAt);
}

qint64 InstanceBlock::primaryPid() const
{
    return load<qint64>(m_bytes + PidAt);
}

QString InstanceBlock::primaryUser() const
{
    // Bounded by the field, whatever another process left in it.
    const char *user = reinterpret_cast<const char *>(m_bytes + UserAt);
    return QString::fromUtf8(user, int(qstrnlen(user, UserCapacity)));
}

void InstanceBlock::initialise()
{
    m_bytes[RunningAt] = 0;
    store<quint32>(m_bytes + SecondaryCountAt, 0);
    // -1 marks that no primary process is recorded.
    store<qint64>(m_bytes + PidAt, -1);
    writeUser(QString());
    storeChecksum();
}

void InstanceBlock::setPrimary(qint64 pid, const QString &user)
{
    m_bytes[RunningAt] = 1;
    store<qint64>(m_bytes + PidAt, pid);
    writeUser(user);
    storeChecksum();
}

void InstanceBlock::clearPrimary()
{
    m_bytes[RunningAt] = 0;
    store<qint64>(m_bytes + PidAt, -1);
    writeUser(QString());
    storeChecksum();
}

quint32 InstanceBlock::addSecondary()
{
    // Wraps to 0 past 4294967295, as unsigned arithmetic does.
    const quint32 count = secondaryCount() + 1;
    store<quint32>(m_bytes + SecondaryCountAt, count);
    storeChecksum();
    return count;
}

void InstanceBlock::storeChecksum()
{
    store<quint16>(m_bytes + ChecksumAt, computedChecksum());
}

void InstanceBlock::writeUser(const QString &user)
{
    const QByteArray utf8 = user.toUtf8();
    // At most 127 bytes plus the NUL end at offset 143, short of the checksum.
    const int length = utf8Prefix(utf8, UserCapacity - 1);
    std::memcpy(m_bytes + UserAt, utf8.constData(), size_t(length));
    m_bytes[UserAt + length] = 0;
}
