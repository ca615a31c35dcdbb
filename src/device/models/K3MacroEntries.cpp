/*
 * Walks and converts macro entries: totalLength validates the chain, and convert relies on that
 * check before slicing each entry and handing it to convertEntry.
 */
#include "K3MacroEntries.h"

#include "K3InfoSector.h"

int K3MacroEntries::totalLength(const QByteArray &area, int count)
{
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        const int length = K3InfoSector::read16(area, offset);
        // For example, lengths 100 and 120 in a 300-byte area give 220; a second length of 250
        // would run to 350 and gives -1.
        if (length < OldHeaderSize || offset + 2 > area.size() || length > area.size() - offset)
            return -1;
        offset += length;
    }
    return offset;
}

QByteArray K3MacroEntries::convertEntry(const QByteArray &entry)
{
    const int oldLength = entry.size();
    QByteArray converted(NewHeaderSize, '\0');
    converted.replace(0, OldHeaderSize, entry.left(OldHeaderSize));
    K3InfoSector::write16(converted, 0, quint16(oldLength + Growth));
    converted[2] = 0;
    converted[3] = 0;
    converted[4] = char(CurrentFormat);
    const int type = quint8(entry.at(4));
    // Old type 0 or 1 becomes 2, type 2 becomes 1, and anything else becomes 0; the result is
    // stored in the last byte of the old header.
    converted[OldHeaderSize - 1] = char(type <= 1 ? 2 : type == 2 ? 1 : 0);
    converted.append(entry.mid(OldHeaderSize));
    return converted;
}

bool K3MacroEntries::convert(const QByteArray &area, int count, QByteArray *out)
{
    if (totalLength(area, count) < 0)
        return false;
    QByteArray converted;
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        const int length = K3InfoSector::read16(area, offset);
        converted.append(convertEntry(area.mid(offset, length)));
        offset += length;
    }
    *out = converted;
    return true;
}
