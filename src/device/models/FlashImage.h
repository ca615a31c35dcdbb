#pragma once

#include <QByteArray>
#include <QtGlobal>

// The plan of one erase-and-write: the sectors to erase, in order, and up to 15 pieces to
// write. Piece k's bytes start at buffer k of one contiguous data area of 15 buffers of
// 128 KiB and may run on into the following buffers. The area is zero-filled and lives as
// long as the plan (one operation).
class FlashImage
{
public:
    static constexpr int MaxSectors = 15;
    static constexpr int MaxSegments = 15;
    static constexpr int BufferSize = 0x20000;

    struct Segment
    {
        quint32 address = 0;
        quint32 length = 0;
    };

    FlashImage();

    // Appends a sector number to the erase list; false when the list is full.
    bool addSector(quint8 sector);
    int sectorCount() const { return m_sectorCount; }
    QByteArray sectorList() const;

    // Places bytes as piece k at the given flash address. Refused (false, nothing changed) when
    // k is out of range, the bytes are empty, they would run past the data area, or they would
    // overlap the buffer of another piece already placed.
    bool setSegment(int k, quint32 address, const QByteArray &bytes);
    Segment segment(int k) const;
    // Pieces before the first one of length 0.
    int segmentCount() const;
    const char *segmentData(int k) const;
    QByteArray segmentBytes(int k) const;
    // Bytes still free from buffer k to the end of the area.
    static qint64 capacityFrom(int k);

    // Sum of the lengths of the pieces to write (for progress).
    qint64 totalLength() const;

private:
    quint8 m_sectors[MaxSectors] = {};
    int m_sectorCount = 0;
    Segment m_segments[MaxSegments];
    QByteArray m_data;
};
