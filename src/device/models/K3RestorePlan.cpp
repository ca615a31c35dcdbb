/*
 * Turns a backup's content into four flash segments over erased sectors 1 to 5. Both entry points
 * rebuild the information sector with bytes 1 to 0x41 taken from the device's current sector. They
 * then cut records 2 and 4 at their checked lengths and build record 5 from the stored or
 * converted entries. Any failed length check refuses the plan.
 */
#include "K3RestorePlan.h"

#include "FlashImage.h"
#include "K3FlashLayout.h"
#include "K3InfoSector.h"
#include "K3MacroEntries.h"

#include <QDebug>

int K3RestorePlan::recordLength(const QByteArray &content, int offset, int area)
{
    // The whole area must lie inside content, and the stored length must be between 66 (an empty
    // record) and the area size.
    if (offset < 0 || offset + area > content.size())
        return -1;
    const int length = K3InfoSector::read16(content, offset);
    if (length < K3FlashLayout::EmptyRecordSize || length > area)
        return -1;
    return length;
}

// Puts count, the entry end and the end mark into a record whose bytes before length are laid out.
QByteArray K3RestorePlan::finishRecord(QByteArray record, int count, int entriesEnd, int length)
{
    // The bytes between the entries and the end mark are zero.
    record = record.left(length);
    // With no entries the record is 64 header bytes and length is 64: two bytes are added, the
    // mark goes at 64, and bytes 0-1 read 66, the size of an empty record.
    record.append(QByteArray(length + 2 - record.size(), '\0'));
    K3InfoSector::write16(record, 3, quint16(entriesEnd));
    record[2] = char(count);
    K3InfoSector::write16(record, length, K3FlashLayout::recordEndMark(K3FlashLayout::New));
    K3InfoSector::write16(record, 0, quint16(length + 2));
    return record;
}

QByteArray K3RestorePlan::convertedRecord(const QByteArray &header, const QByteArray &converted, int count)
{
    qWarning() << "is not compatible version";
    // For example, 147 converted bytes make a 211-byte record with length 275, so 64 zero bytes
    // and then the mark follow, and the stored length is 277.
    QByteArray record = header.left(RecordHeaderSize);
    record.append(converted);
    const int entriesEnd = record.size();
    return finishRecord(record, count, entriesEnd, entriesEnd + RecordHeaderSize);
}

bool K3RestorePlan::place(FlashImage *image, const QByteArray &info, const QByteArray &record2,
                          const QByteArray &record4, const QByteArray &record5)
{
    // The record's length field is 16 bits, so record 5 must stay within 0xFFFF bytes as well as
    // within its area.
    if (record5.size() > 0xFFFF || record5.size() > K3FlashLayout::Record5Area)
        return false;
    for (quint8 sector : {1, 2, 3, 4, 5})
        image->addSector(sector);
    // Segments are set in address order, and the chain stops at the first one refused.
    return image->setSegment(0, K3FlashLayout::InfoAddress, info)
        && image->setSegment(1, K3FlashLayout::Record2Address, record2)
        && image->setSegment(2, K3FlashLayout::Record4Address, record4)
        && image->setSegment(3, K3FlashLayout::Record5Address, record5);
}

bool K3RestorePlan::fromOldLayout(const QByteArray &content, const QByteArray &currentInfo,
                                  bool keepEntries, FlashImage *image)
{
    qWarning() << "restoreV1ToV2";
    if (content.size() != ContentSize || currentInfo.size() != K3InfoSector::Size)
        return false;
    const int length2 = recordLength(content, Record2Offset, K3FlashLayout::Record2Area);
    const int length4 = recordLength(content, Record4Offset, K3FlashLayout::Record4Area);
    if (length2 < 0 || length4 < 0)
        return false;
    const quint16 mark = K3FlashLayout::recordEndMark(K3FlashLayout::New);

    QByteArray info(K3InfoSector::Size, '\0');
    info[0] = char(0x55);
    // Version, firmware address and size, and the validity mark come from the device, so the
    // installed firmware's description survives; the user settings and the sub record come from
    // the backup.
    info.replace(1, K3InfoSector::ValidityOffset + 1, currentInfo.mid(1, K3InfoSector::ValidityOffset + 1));
    const int settings = K3InfoSector::UserSettingsEnd - K3InfoSector::UserSettingsBegin;
    info.replace(K3InfoSector::UserSettingsBegin, settings, content.mid(K3InfoSector::UserSettingsBegin, settings));
    const int sub = K3InfoSector::SubRecordEnd - K3InfoSector::SubRecordBegin;
    info.replace(K3InfoSector::SubRecordBegin, sub, content.mid(K3InfoSector::SubRecordBegin, sub));
    info[K3InfoSector::EndMarkOffset] = char(0xAA);

    QByteArray record2 = content.mid(Record2Offset, length2);
    // Each record keeps its stored length; only its last two bytes are rewritten to the new end
    // mark.
    K3InfoSector::write16(record2, length2 - 2, mark);
    QByteArray record4 = content.mid(Record4Offset, length4);
    K3InfoSector::write16(record4, length4 - 2, mark);

    const int count = quint8(content.at(K3InfoSector::OldEntryCountOffset));
    const QByteArray entryArea = content.mid(K3InfoSector::OldEntriesOffset,
                                             K3InfoSector::SubRecordBegin - K3InfoSector::OldEntriesOffset);
    // With no entries the area is not walked, and record 5 holds only its header.
    const int sum = count ? K3MacroEntries::totalLength(entryArea, count) : 0;
    if (sum < 0)
        return false;

    QByteArray record5;
    if (keepEntries || count == 0) {
        record5 = QByteArray(RecordHeaderSize, '\0') + entryArea.left(sum);
        record5 = finishRecord(record5, count, sum, sum + RecordHeaderSize);
    } else {
        QByteArray converted;
        if (!K3MacroEntries::convert(entryArea, count, &converted))
            return false;
        record5 = convertedRecord(QByteArray(RecordHeaderSize, '\0'), converted, count);
    }
    return place(image, info, record2, record4, record5);
}

bool K3RestorePlan::fromNewLayout(const QByteArray &content, const QByteArray &currentInfo,
                                  bool keepEntries, FlashImage *image)
{
    if (content.size() != ContentSize || currentInfo.size() != K3InfoSector::Size)
        return false;
    QByteArray info = content.left(K3InfoSector::Size);
    // The backup's sector is kept except byte 0, the end mark and bytes 1 to 0x41, which come from
    // the device as in fromOldLayout.
    info.replace(1, K3InfoSector::ValidityOffset + 1, currentInfo.mid(1, K3InfoSector::ValidityOffset + 1));
    info[0] = char(0x55);
    info[K3InfoSector::EndMarkOffset] = char(0xAA);
    qWarning() << "restoreV2ToV2" << quint8(info.at(3)) << quint8(info.at(2)) << quint8(info.at(1));

    const int length2 = recordLength(content, Record2Offset, K3FlashLayout::Record2Area);
    const int length4 = recordLength(content, Record4Offset, K3FlashLayout::Record4Area);
    const int length5 = recordLength(content, Record5Offset, K3FlashLayout::Record5Area);
    // Record 5 must hold at least its 64-byte header and 2-byte end mark, because its count and
    // entries are read from it below.
    if (length2 < 0 || length4 < 0 || length5 < RecordHeaderSize + 2)
        return false;
    const QByteArray source = content.mid(Record5Offset, length5);
    const int count = quint8(source.at(2));

    QByteArray record5;
    if (keepEntries || count == 0) {
        // Kept entries reuse the backup's record 5 verbatim, end mark included.
        record5 = source;
    } else {
        const QByteArray entryArea = source.mid(RecordHeaderSize, length5 - RecordHeaderSize - 2);
        QByteArray converted;
        if (!K3MacroEntries::convert(entryArea, count, &converted))
            return false;
        logConverted(converted);
        record5 = convertedRecord(source.left(RecordHeaderSize), converted, count);
    }
    return place(image, info, content.mid(Record2Offset, length2), content.mid(Record4Offset, length4), record5);
}

void K3RestorePlan::logConverted(const QByteArray &converted)
{
    // Only logs each converted entry and its body's position in record 5; the plan is not changed.
    int offset = 0;
    while (offset + K3MacroEntries::NewHeaderSize <= converted.size()) {
        const int length = K3InfoSector::read16(converted, offset);
        if (length < K3MacroEntries::NewHeaderSize)
            break;
        const QByteArray entry = converted.mid(offset, length);
        const int body = RecordHeaderSize + offset + K3MacroEntries::NewHeaderSize;
        qWarning() << "restoreV2ToV2" << K3MacroEntries::NewHeaderSize << K3InfoSector::read16(entry, 0x39)
                   << body << entry.mid(K3MacroEntries::NewHeaderSize, 10).toHex();
        const QByteArray name = entry.mid(5, K3MacroEntries::OldHeaderSize - 6);
        qWarning() << "restoreV2ToV2  mmacro v1 to v4" << QString::fromLatin1(name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0')))
                   << length;
        offset += length;
    }
}
