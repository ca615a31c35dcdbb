#pragma once

#include "K3FlashLayout.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>

// Reading and writing the fields of the 16 KiB information sector held in memory.
class K3InfoSector
{
public:
    static constexpr int Size = K3FlashLayout::InfoSize;
    static constexpr int VersionOffset = 0x01;
    static constexpr int FirmwareAddressOffset = 0x04;
    static constexpr int FirmwareSizeOffset = 0x08;
    static constexpr int ValidityOffset = 0x40;
    static constexpr quint16 ValidityMark = 0xAA55;
    static constexpr int BootModeOffset = 0x82;
    static constexpr int OldEntryCountOffset = 0x124;
    static constexpr int OldEntryBytesOffset = 0x125;
    static constexpr int OldEntriesOffset = 0x164;
    static constexpr int UserSettingsBegin = 0x42;  // first byte a data restore brings back
    static constexpr int UserSettingsEnd = 0xE4;    // one past the last
    static constexpr int SubRecordBegin = 0x3F1D;
    static constexpr int SubRecordEnd = 0x3FFF;     // one past the last byte restored
    static constexpr int EndMarkOffset = 0x3FFF;

    static QString versionText(const QByteArray &info);
    static quint16 validity(const QByteArray &info);
    static quint32 firmwareSize(const QByteArray &info);
    static int bootMode(const QByteArray &info);
    static void setBootMode(QByteArray &info, int mode);

    // Brings the settings up to date for the layout being installed; isOlderThan tells whether
    // the firmware the settings were written by is older than a threshold.
    static void migrate(QByteArray &info, K3FlashLayout::Kind kind,
                        const std::function<bool(const QString &)> &isOlderThan);
    // Records the firmware being installed: address, size, version numbers and the marks.
    static void stamp(QByteArray &info, K3FlashLayout::Kind kind, quint32 firmwareSize,
                      const QVector<uint> &version);
    // Factory content for the given firmware.
    static QByteArray factory(K3FlashLayout::Kind kind, quint32 firmwareSize, const QVector<uint> &version);

    static quint16 read16(const QByteArray &bytes, int offset);
    static quint32 read32(const QByteArray &bytes, int offset);
    static void write16(QByteArray &bytes, int offset, quint16 value);
    static void write32(QByteArray &bytes, int offset, quint32 value);

private:
    static void setDefaultSettings(QByteArray &info);
    static void resetSubRecord(QByteArray &info);
};
