/*
 * Lets a test inspect and forge the guard's 152-byte shared block from outside the guard. bytes()
 * and write() copy under the segment's lock. The static helpers read or build fields at the
 * offsets the code uses: a running flag at byte 0, the process id at 8, a zero-terminated user
 * string from 16, and a checksum of the first 144 bytes stored at 144.
 */
#pragma once

#include <QByteArray>
#include <QSharedMemory>
#include <QString>
#include <QtEndian>

#include <cstring>

// The shared memory block as another process sees it, read and written at its raw offsets.
class RawBlock
{
public:
    // Attaches to the block, or first creates it when asked to.
    explicit RawBlock(const QString &guardName, bool create = true)
        : m_memory(guardName)
    {
        // create fails when the block already exists, and then the existing block is attached.
        if (!create || !m_memory.create(152))
            m_memory.attach();
    }
    bool isAttached() const { return m_memory.isAttached(); }

    QByteArray bytes()
    {
        m_memory.lock();
        const QByteArray copy(static_cast<const char *>(m_memory.constData()), 152);
        m_memory.unlock();
        return copy;
    }
    void write(const QByteArray &bytes)
    {
        m_memory.lock();
        memcpy(m_memory.data(), bytes.constData(), size_t(bytes.size()));
        m_memory.unlock();
    }

    static bool consistent(const QByteArray &bytes)
    {
        // This is true only when the stored checksum matches the first 144 bytes as they are now.
        return qFromLittleEndian<quint16>(bytes.constData() + 144) == qChecksum(bytes.constData(), 144, Qt::ChecksumIso3309);
    }
    static QByteArray withPrimary(qint64 pid)
    {
        QByteArray bytes(152, '\0');
        bytes[0] = 1;
        qToLittleEndian<qint64>(pid, bytes.data() + 8);
        qToLittleEndian<quint16>(qChecksum(bytes.constData(), 144, Qt::ChecksumIso3309), bytes.data() + 144);
        return bytes;
    }
    static bool running(const QByteArray &bytes) { return bytes.at(0) != 0; }
    static qint64 pid(const QByteArray &bytes) { return qFromLittleEndian<qint64>(bytes.constData() + 8); }
    static QByteArray user(const QByteArray &bytes) { return QByteArray(bytes.constData() + 16); }

private:
    QSharedMemory m_memory;
};
