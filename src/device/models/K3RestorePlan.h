#pragma once

#include <QByteArray>

class FlashImage;

// Builds the flash plan of a data restore from the unscrambled content of a backup file. The
// adapter is always written in the new layout. The content is untrusted: every length taken
// from it is checked against its area, and a plan is refused (false) when a record or an entry
// would run past it.
class K3RestorePlan
{
public:
    static constexpr int ContentSize = 0x3C400;
    static constexpr int Record2Offset = 0x4000;
    static constexpr int Record4Offset = 0xC000;
    static constexpr int Record5Offset = 0x1C000;
    static constexpr int RecordHeaderSize = 64;

    // Backup taken in the old layout (firmware before 5.5.0): records converted to the new marks,
    // entries moved from the information sector into a sector 5 record.
    static bool fromOldLayout(const QByteArray &content, const QByteArray &currentInfo,
                              bool keepEntries, FlashImage *image);
    // Backup taken in the new layout.
    static bool fromNewLayout(const QByteArray &content, const QByteArray &currentInfo,
                              bool keepEntries, FlashImage *image);

    // Length of the record at offset when it is at least an empty record and fits its area; -1 otherwise.
    static int recordLength(const QByteArray &content, int offset, int area);

private:
    static QByteArray finishRecord(QByteArray record, int count, int entriesEnd, int length);
    static QByteArray convertedRecord(const QByteArray &header, const QByteArray &converted, int count);
    static bool place(FlashImage *image, const QByteArray &info, const QByteArray &record2,
                      const QByteArray &record4, const QByteArray &record5);
    static void logConverted(const QByteArray &converted);
};
