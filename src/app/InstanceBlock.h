#pragma once

#include <QString>
#include <QtGlobal>

// View of the shared memory block that records whether a primary instance runs. 152 bytes in
// the machine's byte order: primary running (1 byte, then 3 of padding), secondary count (4),
// primary process id (8), primary user (128, UTF-8, NUL-terminated), CRC-16 of the first 144
// bytes (2), padding (6). Every change stores a new checksum. The caller holds the block's lock.
class InstanceBlock
{
public:
    static constexpr int Size = 152;
    static constexpr int UserCapacity = 128;

    // memory holds at least Size bytes.
    explicit InstanceBlock(void *memory);

    // Whether the stored checksum matches the first 144 bytes.
    bool isConsistent() const;
    quint16 storedChecksum() const;
    quint16 computedChecksum() const;

    bool primaryRunning() const;
    quint32 secondaryCount() const;
    qint64 primaryPid() const;
    QString primaryUser() const;

    // No primary, no secondaries.
    void initialise();
    // This process as the running primary. The user name is cut to 127 bytes, at a character.
    void setPrimary(qint64 pid, const QString &user);
    // No primary; the secondary count stays.
    void clearPrimary();
    // Counts one more secondary and returns the new count.
    quint32 addSecondary();

private:
    enum Offset { RunningAt = 0, SecondaryCountAt = 4, PidAt = 8, UserAt = 16, ChecksumAt = 144 };

    void storeChecksum();
    void writeUser(const QString &user);

    uchar *m_bytes;
};
