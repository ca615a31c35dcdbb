/*
 * Computes each flash sector's address and size from its number, and which sectors a byte range
 * touches.
 */
#include "FlashSectors.h"

quint32 FlashSectors::sectorAddress(int sector)
{
    if (sector < 4)
        return FlashBase + quint32(sector) * 0x4000u;
    if (sector == 4)
        return 0x08010000u;
    // E.g. sector 5 starts at 0x08020000 and sector 11 at 0x080E0000, which ends at FlashEnd.
    return 0x08020000u + quint32(sector - 5) * 0x20000u;
}

quint32 FlashSectors::sectorSize(int sector)
{
    if (sector < 4)
        return 0x4000;
    if (sector == 4)
        return 0x10000;
    return 0x20000;
}

QByteArray FlashSectors::covering(quint32 address, qint64 length)
{
    QByteArray sectors;
    // Ranges reaching outside the flash give an empty list, not a partial one.
    if (length <= 0 || address < FlashBase || qint64(address) + length > qint64(FlashEnd))
        return sectors;
    const qint64 end = qint64(address) + length;
    for (int s = 0; s <= LastSector; ++s) {
        const qint64 start = sectorAddress(s);
        const qint64 stop = start + sectorSize(s);
        // Any overlap counts; e.g. 0x200 bytes from 0x08003F00 touch sectors 0 and 1.
        if (start < end && qint64(address) < stop)
            sectors.append(char(s));
    }
    return sectors;
}
