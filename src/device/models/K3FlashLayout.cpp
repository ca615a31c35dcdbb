/*
 * Maps each layout kind to its firmware address, record end mark, firmware capacity and sector
 * list; every result follows from the kind and, for the sector list, the firmware size.
 */
#include "K3FlashLayout.h"

quint32 K3FlashLayout::firmwareAddress(Kind kind)
{
    return kind == Old ? 0x08020000u : 0x08040000u;
}

quint16 K3FlashLayout::recordEndMark(Kind kind)
{
    return kind == Old ? 0xAA55 : 0x55AA;
}

qint64 K3FlashLayout::firmwareCapacity(Kind kind)
{
    const int sectors = kind == Old ? 2 : 6;
    return qint64(sectors) * 0x20000 - 2;
}

QByteArray K3FlashLayout::firmwareSectors(Kind kind, qint64 firmwareSize)
{
    QByteArray sectors;
    if (kind == Old) {
        sectors.append(char(5)).append(char(6));
        return sectors;
    }
    // For example, 0x30000 bytes gives (0x30002 >> 17) + 1 = 2, which means sectors 6 and 7.
    const qint64 wanted = ((firmwareSize + 2) >> 17) + 1;
    for (int s = 6; s <= LastSector && sectors.size() < wanted; ++s)
        sectors.append(char(s));
    return sectors;
}
