#pragma once

#include "K3FlashLayout.h"

#include <QByteArray>
#include <QVector>

class FlashImage;

// Builds the flash plans that write a firmware file: the update (migrated information sector
// plus firmware) and the factory restore (factory settings, empty records, firmware).
class K3FirmwarePlan
{
public:
    // The three numbers of a version text; false unless it is exactly three decimal numbers.
    static bool parseVersion(const QString &version, QVector<uint> *numbers);
    // Whether the file fits the layout's firmware area (and is not empty).
    static bool fits(K3FlashLayout::Kind kind, qint64 firmwareSize);

    // info is the migrated and stamped information sector.
    static bool update(K3FlashLayout::Kind kind, const QByteArray &info, const QByteArray &firmware,
                       FlashImage *image);
    static bool factory(K3FlashLayout::Kind kind, const QVector<uint> &version, const QByteArray &firmware,
                        FlashImage *image);

    // An empty data record with the layout's end mark; the sector 2 record also carries FF bytes 3 to 8.
    static QByteArray emptyRecord(K3FlashLayout::Kind kind, bool sector2);

private:
    static QByteArray withEndMark(const QByteArray &firmware);
    static void addFirmwareSectors(K3FlashLayout::Kind kind, qint64 firmwareSize, FlashImage *image);
};
