#pragma once

#include <QByteArray>

// The user's stored macro entries: walking them with bounds checks and converting entries of
// the old format (85-byte header) to the current one (format 4, 132-byte header).
class K3MacroEntries
{
public:
    static constexpr int OldHeaderSize = 85;
    static constexpr int NewHeaderSize = 132;
    static constexpr int Growth = NewHeaderSize - OldHeaderSize;
    static constexpr int CurrentFormat = 4;

    // Total bytes of count entries laid one after the other in area (each entry's first two
    // bytes hold its length, header included). -1 when an entry is shorter than its header or
    // the entries run past the area.
    static int totalLength(const QByteArray &area, int count);

    // The count entries of area converted one after the other to the current format; false
    // (out untouched) when the entries are not well formed as for totalLength.
    static bool convert(const QByteArray &area, int count, QByteArray *out);

    // One old entry (exactly its length bytes) in the current format.
    static QByteArray convertEntry(const QByteArray &entry);
};
