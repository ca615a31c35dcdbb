/*
 * Turns a firmware file into FlashImage plans. update writes the given information sector plus the
 * firmware; factory writes a newly built information sector, empty records for sectors 2 and 4
 * (and sector 5 in the new layout) and the firmware. Each plan first checks that the firmware
 * fits, then adds the sectors to erase, then fills segments by index. The firmware always has the
 * two-byte end mark appended, which readDeviceConfig later reads at the firmware's stored size.
 */
#include "K3FirmwarePlan.h"

#include "FlashImage.h"
#include "K3InfoSector.h"

#include <QStringList>

bool K3FirmwarePlan::parseVersion(const QString &version, QVector<uint> *numbers)
{
    // Needs exactly three dot-separated parts that each parse as unsigned; "5.6" or "5.6.x" fail
    // and leave numbers untouched.
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    QVector<uint> values;
    for (const QString &part : parts) {
        bool ok = false;
        values.append(part.toUInt(&ok));
        if (!ok)
            return false;
    }
    *numbers = values;
    return true;
}

bool K3FirmwarePlan::fits(K3FlashLayout::Kind kind, qint64 firmwareSize)
{
    // Zero-size firmware never fits; the upper limit is inclusive.
    return firmwareSize > 0 && firmwareSize <= K3FlashLayout::firmwareCapacity(kind);
}

QByteArray K3FirmwarePlan::withEndMark(const QByteArray &firmware)
{
    QByteArray bytes = firmware;
    // The mark is stored low byte first, then high byte.
    bytes.append(char(K3FlashLayout::FirmwareEndMark & 0xFF)).append(char(K3FlashLayout::FirmwareEndMark >> 8));
    return bytes;
}

void K3FirmwarePlan::addFirmwareSectors(K3FlashLayout::Kind kind, qint64 firmwareSize, FlashImage *image)
{
    // Each char is turned into quint8, so sector numbers above 127 are not passed on as negative
    // values.
    for (char sector : K3FlashLayout::firmwareSectors(kind, firmwareSize))
        image->addSector(quint8(sector));
}

QByteArray K3FirmwarePlan::emptyRecord(K3FlashLayout::Kind kind, bool sector2)
{
    // The record is zero-filled, and its first two bytes hold its own length, which
    // K3AdapterReader::recordEndMark uses to find the mark in the last two bytes.
    QByteArray record(K3FlashLayout::EmptyRecordSize, '\0');
    K3InfoSector::write16(record, 0, K3FlashLayout::EmptyRecordSize);
    if (sector2) {
        // Only the record for sector 2 also gets bytes 3 to 8 set to 0xFF.
        for (int i = 3; i <= 8; ++i)
            record[i] = char(0xFF);
    }
    K3InfoSector::write16(record, K3FlashLayout::EmptyRecordSize - 2, K3FlashLayout::recordEndMark(kind));
    return record;
}

bool K3FirmwarePlan::update(K3FlashLayout::Kind kind, const QByteArray &info, const QByteArray &firmware,
                            FlashImage *image)
{
    if (!fits(kind, firmware.size()) || info.size() != K3InfoSector::Size)
        return false;
    // Sector 1 and the firmware sectors are erased; segment 0 is the information sector and
    // segment 1 the firmware with its end mark.
    image->addSector(1);
    addFirmwareSectors(kind, firmware.size(), image);
    return image->setSegment(0, K3FlashLayout::InfoAddress, info)
        && image->setSegment(1, K3FlashLayout::firmwareAddress(kind), withEndMark(firmware));
}

bool K3FirmwarePlan::factory(K3FlashLayout::Kind kind, const QVector<uint> &version, const QByteArray &firmware,
                             FlashImage *image)
{
    if (!fits(kind, firmware.size()))
        return false;
    const QByteArray info = K3InfoSector::factory(kind, quint32(firmware.size()), version);
    // In both layouts, sectors 1, 2 and 4 hold the information sector and the two empty records.
    for (quint8 sector : {1, 2, 4})
        image->addSector(sector);
    if (kind == K3FlashLayout::Old) {
        // Sector 5 opens the firmware area in the old layout.
        addFirmwareSectors(kind, firmware.size(), image);
        return image->setSegment(0, K3FlashLayout::InfoAddress, info)
            && image->setSegment(1, K3FlashLayout::Record2Address, emptyRecord(kind, true))
            && image->setSegment(2, K3FlashLayout::Record4Address, emptyRecord(kind, false))
            && image->setSegment(3, K3FlashLayout::firmwareAddress(kind), withEndMark(firmware));
    }
    // In the new layout, sector 5 is erased for a third empty record, which takes segment 3, so
    // the firmware moves to segment 4.
    image->addSector(5);
    addFirmwareSectors(kind, firmware.size(), image);
    return image->setSegment(0, K3FlashLayout::InfoAddress, info)
        && image->setSegment(1, K3FlashLayout::Record2Address, emptyRecord(kind, true))
        && image->setSegment(2, K3FlashLayout::Record4Address, emptyRecord(kind, false))
        && image->setSegment(3, K3FlashLayout::Record5Address, emptyRecord(kind, false))
        && image->setSegment(4, K3FlashLayout::firmwareAddress(kind), withEndMark(firmware));
}
