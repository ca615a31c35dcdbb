/*
 * Keeps an erase-and-write plan in fixed arrays plus one data area allocated at construction: 15 ×
 * 128 KiB = 1920 KiB of zeros. Piece k's bytes start at offset k × 128 KiB. setSegment therefore
 * checks overlap by byte ranges in that area, and segmentData is plain pointer arithmetic.
 */
#include "FlashImage.h"

#include <cstring>

FlashImage::FlashImage()
    : m_data(MaxSegments * BufferSize, '\0')
{
}

bool FlashImage::addSector(quint8 sector)
{
    if (m_sectorCount >= MaxSectors)
        return false;
    m_sectors[m_sectorCount++] = sector;
    return true;
}

QByteArray FlashImage::sectorList() const
{
    // One byte per sector number, in the order they were added.
    return QByteArray(reinterpret_cast<const char *>(m_sectors), m_sectorCount);
}

qint64 FlashImage::capacityFrom(int k)
{
    if (k < 0 || k >= MaxSegments)
        return 0;
    // E.g. k = 13 leaves 2 × 0x20000 = 256 KiB up to the end of the area.
    return qint64(MaxSegments - k) * BufferSize;
}

bool FlashImage::setSegment(int k, quint32 address, const QByteArray &bytes)
{
    // A piece longer than one buffer runs on into the next; e.g. 200 KiB at k = 3 covers buffers 3
    // and 4, so a later piece at k = 4 fails the overlap test.
    if (k < 0 || k >= MaxSegments || bytes.isEmpty() || bytes.size() > capacityFrom(k))
        return false;
    const qint64 start = qint64(k) * BufferSize;
    const qint64 end = start + bytes.size();
    for (int j = 0; j < MaxSegments; ++j) {
        if (j == k || m_segments[j].length == 0)
            continue;
        const qint64 otherStart = qint64(j) * BufferSize;
        const qint64 otherEnd = otherStart + m_segments[j].length;
        // Half-open ranges: pieces that only touch at a boundary do not overlap.
        if (start < otherEnd && otherStart < end)
            return false;
    }
    std::memcpy(m_data.data() + start, bytes.constData(), size_t(bytes.size()));
    m_segments[k].address = address;
    m_segments[k].length = quint32(bytes.size());
    return true;
}

FlashImage::Segment FlashImage::segment(int k) const
{
    if (k < 0 || k >= MaxSegments)
        return {};
    return m_segments[k];
}

int FlashImage::segmentCount() const
{
    int k = 0;
    // A gap ends the count. With pieces 0 and 2 but no 1 the count is 1, so totalLength and
    // FlashTransfer::write leave piece 2 out.
    while (k < MaxSegments && m_segments[k].length != 0)
        ++k;
    return k;
}

const char *FlashImage::segmentData(int k) const
{
    // The index is clamped, so an out-of-range k points at the first or last buffer instead of
    // outside the area.
    return m_data.constData() + qint64(qBound(0, k, MaxSegments - 1)) * BufferSize;
}

QByteArray FlashImage::segmentBytes(int k) const
{
    const Segment s = segment(k);
    return s.length ? QByteArray(segmentData(k), int(s.length)) : QByteArray();
}

qint64 FlashImage::totalLength() const
{
    qint64 total = 0;
    for (int k = 0; k < segmentCount(); ++k)
        total += m_segments[k].length;
    return total;
}
