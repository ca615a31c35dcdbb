#pragma once

#include <QByteArray>
#include <QtGlobal>

// The sector map of the adapters' microcontroller flash (1 MiB from 0x08000000): sectors 0 to 3
// of 16 KiB, sector 4 of 64 KiB and sectors 5 to 11 of 128 KiB. The erase command takes these
// sector numbers.
class FlashSectors
{
public:
    static constexpr quint32 FlashBase = 0x08000000;
    static constexpr quint32 FlashEnd = 0x08100000;
    static constexpr int LastSector = 11;

    static quint32 sectorAddress(int sector);
    static quint32 sectorSize(int sector);
    // The sectors that hold the bytes from address to address + length, in order; empty when
    // length is not positive or the range does not lie inside the flash.
    static QByteArray covering(quint32 address, qint64 length);
};
