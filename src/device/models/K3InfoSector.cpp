/*
 * Edits the information sector as a byte array. Bounded little-endian readers and writers underlie
 * every field accessor, while migrate, stamp and factory rewrite whole groups of fields. migrate
 * and stamp first replace a wrongly sized array with a zeroed one of Size bytes, and
 * setDefaultSettings and resetSubRecord index without checks on that basis.
 */
#include "K3InfoSector.h"

#include <QtEndian>

quint16 K3InfoSector::read16(const QByteArray &bytes, int offset)
{
    // An out-of-range offset reads as 0, and the writers below ignore an out-of-range offset, so a
    // short array reads as zeros.
    if (offset < 0 || offset > bytes.size() - 2)
        return 0;
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 K3InfoSector::read32(const QByteArray &bytes, int offset)
{
    if (offset < 0 || offset > bytes.size() - 4)
        return 0;
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

void K3InfoSector::write16(QByteArray &bytes, int offset, quint16 value)
{
    if (offset >= 0 && offset <= bytes.size() - 2)
        qToLittleEndian<quint16>(value, bytes.data() + offset);
}

void K3InfoSector::write32(QByteArray &bytes, int offset, quint32 value)
{
    if (offset >= 0 && offset <= bytes.size() - 4)
        qToLittleEndian<quint32>(value, bytes.data() + offset);
}

QString K3InfoSector::versionText(const QByteArray &info)
{
    // Bytes 1 to 3 hold the three version numbers; a missing byte prints as 0, so an empty array
    // gives 0.0.0.
    auto at = [&info](int i) { return i < info.size() ? uint(quint8(info.at(i))) : 0u; };
    return QStringLiteral("%1.%2.%3").arg(at(1)).arg(at(2)).arg(at(3));
}

quint16 K3InfoSector::validity(const QByteArray &info)
{
    return read16(info, ValidityOffset);
}

quint32 K3InfoSector::firmwareSize(const QByteArray &info)
{
    return read32(info, FirmwareSizeOffset);
}

int K3InfoSector::bootMode(const QByteArray &info)
{
    return info.size() > BootModeOffset ? int(quint8(info.at(BootModeOffset))) : 0;
}

void K3InfoSector::setBootMode(QByteArray &info, int mode)
{
    if (info.size() > BootModeOffset)
        info[BootModeOffset] = char(mode);
}

void K3InfoSector::setDefaultSettings(QByteArray &info)
{
    static const quint16 defaults[] = {0x1245, 0x1252, 0x1251, 0x124F, 0x1250};
    for (int i = 0; i < 5; ++i)
        write16(info, 0x46 + 2 * i, defaults[i]);
    info[0x7E] = char(0x10);
    info[0x7F] = 0;
}

void K3InfoSector::resetSubRecord(QByteArray &info)
{
    for (int i = SubRecordBegin; i < SubRecordEnd; ++i)
        info[i] = 0;
    // After clearing, the sub record starts with 0x55, 0x01 and its last byte 0x3FFE holds 0xAA;
    // 0x3FFF, the sector end mark, is left alone.
    info[SubRecordBegin] = char(0x55);
    info[SubRecordBegin + 1] = 1;
    info[0x3FFE] = char(0xAA);
}

void K3InfoSector::migrate(QByteArray &info, K3FlashLayout::Kind kind,
                           const std::function<bool(const QString &)> &isOlderThan)
{
    if (info.size() != Size)
        info = QByteArray(Size, '\0');
    // Each threshold is tested on its own, so settings from before 5.0.0 get the 5.2.44, 5.0.0 and
    // 5.3.0 steps, plus the 5.2.14 step when the layout is Old.
    if (kind == K3FlashLayout::Old && isOlderThan(QStringLiteral("5.2.14"))) {
        // Clears the old entry count and entry bytes fields, through 0x126.
        for (int i = OldEntryCountOffset; i <= 0x126; ++i)
            info[i] = 0;
    }
    if (isOlderThan(QStringLiteral("5.2.44")))
        info[0x7F] = 0;
    if (isOlderThan(QStringLiteral("5.0.0"))) {
        setDefaultSettings(info);
        info[0x3F1E] = 1;
        info[0x3F1F] = 0;
        info[0x3F20] = 0;
    }
    if (isOlderThan(QStringLiteral("5.3.0")))
        resetSubRecord(info);
}

void K3InfoSector::stamp(QByteArray &info, K3FlashLayout::Kind kind, quint32 firmwareSize,
                         const QVector<uint> &version)
{
    if (info.size() != Size)
        info = QByteArray(Size, '\0');
    write32(info, FirmwareAddressOffset, K3FlashLayout::firmwareAddress(kind));
    write32(info, FirmwareSizeOffset, firmwareSize);
    for (int i = 0; i < 3; ++i)
        info[VersionOffset + i] = char(version.value(i) & 0xFF);
    write16(info, ValidityOffset, ValidityMark);
    info[0] = char(0x55);
    info[EndMarkOffset] = char(0xAA);
}

QByteArray K3InfoSector::factory(K3FlashLayout::Kind kind, quint32 firmwareSize, const QVector<uint> &version)
{
    QByteArray info(Size, '\0');
    stamp(info, kind, firmwareSize, version);
    setDefaultSettings(info);
    resetSubRecord(info);
    return info;
}
