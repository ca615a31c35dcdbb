#pragma once

#include <QByteArray>
#include <QtGlobal>

// The K3 flash map and the two layouts of firmware and data records.
class K3FlashLayout
{
public:
    enum Kind {
        Old, // firmware before 5.5.0: firmware from sector 5, records end with 0xAA55
        New  // 5.5.0 and later: firmware from sector 6, sector 5 holds a record, marks 0x55AA
    };

    static constexpr quint32 HardwareBlockAddress = 0x08003FC0;
    static constexpr int HardwareBlockSize = 64;
    static constexpr quint32 InfoAddress = 0x08004000;
    static constexpr int InfoSize = 0x4000;
    static constexpr quint32 Record2Address = 0x08008000; // sectors 2 and 3
    static constexpr int Record2Area = 0x8000;
    static constexpr quint32 Record4Address = 0x08010000; // sector 4
    static constexpr int Record4Area = 0x10000;
    static constexpr quint32 Record5Address = 0x08020000; // sector 5, new layout
    static constexpr int Record5Area = 0x20000;
    static constexpr int EmptyRecordSize = 66;
    static constexpr int LastSector = 11;
    static constexpr quint16 FirmwareEndMark = 0xAA55;

    static quint32 firmwareAddress(Kind kind);
    static quint16 recordEndMark(Kind kind);
    // Largest firmware file the layout's firmware area holds (the end mark takes 2 bytes).
    static qint64 firmwareCapacity(Kind kind);
    // Sectors the firmware of the given size occupies, in erase order.
    static QByteArray firmwareSectors(Kind kind, qint64 firmwareSize);
};
