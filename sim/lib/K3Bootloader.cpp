/*
 * Builds the K3 model's flash contents from a profile and serves its two extra commands.
 * installLocked wipes the whole flash to 0xFF, then writes the hardware block at the end of sector
 * 0, the information sector, empty data records and a firmware image. It picks the addresses and
 * record marks according to isNewLayout. Reboot is only counted and gets no report, while run
 * status returns the stored four bytes.
 */
#include "K3Bootloader.h"

#include <QStringList>
#include <QtEndian>

namespace {
constexpr quint32 RunStatus = 0x5D;
constexpr quint32 Reboot = 0x61;
// The last 64 bytes of sector 0: 0x08000000 + 0x4000 - 0x40.
constexpr quint32 HardwareBlock = 0x08003FC0;
constexpr quint32 InfoSector = 0x08004000;

void put16(QByteArray &bytes, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + offset);
}

void put32(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

QByteArray emptyRecord(quint16 mark)
{
    // A 66-byte record whose first two bytes hold its own length and whose last two hold the
    // layout's mark.
    QByteArray record(66, '\0');
    put16(record, 0, 66);
    put16(record, 64, mark);
    return record;
}
} // namespace

K3Bootloader::K3Bootloader()
    : K3Bootloader(Profile())
{
}

K3Bootloader::K3Bootloader(const Profile &profile)
    : m_runStatus(QByteArray::fromHex("01000000"))
{
    installLocked(profile);
}

bool K3Bootloader::isNewLayout(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    // Missing or non-numeric parts count as 0, so "5.4.9" is old while "5.10" and "6" are new.
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return major > 5 || (major == 5 && minor >= 5);
}

void K3Bootloader::install(const Profile &profile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    installLocked(profile);
}

void K3Bootloader::installLocked(const Profile &profile)
{
    fillLocked(0xFF);
    const bool newLayout = isNewLayout(profile.version);
    // Sector 6 in the new layout, sector 5 in the old one.
    const quint32 firmwareAddress = newLayout ? 0x08040000 : 0x08020000;
    const quint16 mark = newLayout ? 0x55AA : 0xAA55;

    QByteArray block(64, '\0');
    block[0] = char(0x55);
    block.replace(1, 12, profile.serial.left(12).leftJustified(12, '\0'));
    block[63] = char(0xAA);
    putLocked(HardwareBlock, block);

    QByteArray info(0x4000, '\0');
    info[0] = char(0x55);
    const QStringList parts = profile.version.split(QLatin1Char('.'));
    // Each version part keeps only its low byte, so "5.6.0" is stored as 05 06 00.
    for (int i = 0; i < 3; ++i)
        info[1 + i] = char(parts.value(i).toUInt() & 0xFF);
    put32(info, 4, firmwareAddress);
    put32(info, 8, quint32(profile.firmwareSize));
    put16(info, 0x40, 0xAA55);
    const quint16 settings[] = {0x1245, 0x1252, 0x1251, 0x124F, 0x1250};
    for (int i = 0; i < 5; ++i)
        put16(info, 0x46 + 2 * i, settings[i]);
    info[0x7E] = char(0x10);
    info[0x82] = char(profile.bootMode);
    info[0x3F1D] = char(0x55);
    info[0x3F1E] = 1;
    info[0x3FFE] = char(0xAA);
    info[0x3FFF] = char(0xAA);
    putLocked(InfoSector, info);

    QByteArray record2 = emptyRecord(mark);
    for (int i = 3; i <= 8; ++i)
        record2[i] = char(0xFF);
    putLocked(0x08008000, record2);
    putLocked(0x08010000, emptyRecord(mark));
    // In the new layout, sector 5 holds a third record where the old layout keeps its firmware.
    if (newLayout)
        putLocked(0x08020000, emptyRecord(mark));

    QByteArray firmware(profile.firmwareSize + 2, '\0');
    for (int i = 0; i < profile.firmwareSize; ++i)
        firmware[i] = char((i + profile.firmwareFill) & 0xFF);
    // The end mark follows the image, stored little-endian as 0x55 then 0xAA. With the default
    // fill, byte 0 is 0x3C and byte 0xC4 wraps to 0x00.
    put16(firmware, profile.firmwareSize, 0xAA55);
    putLocked(firmwareAddress, firmware);
}

void K3Bootloader::setSerial(const QByteArray &serial12)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    putLocked(HardwareBlock + 1, serial12.left(12).leftJustified(12, '\0'));
}

void K3Bootloader::setRunStatus(const QByteArray &status4)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runStatus = status4.left(4).leftJustified(4, '\0');
}

int K3Bootloader::rebootCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reboots;
}

void K3Bootloader::clearHistory()
{
    FlashBootloader::clearHistory();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reboots = 0;
}

bool K3Bootloader::handleCommand(quint32 command, quint32, quint32, const QByteArray &, QList<QByteArray> *replies)
{
    switch (command) {
    // Reboot returns true with no replies, so handleOutputReport sends nothing back and does not
    // test the wrong-header fault.
    case Reboot:
        ++m_reboots;
        return true;
    case RunStatus:
        *replies << reply(RunStatus, 0, 4, m_runStatus);
        return true;
    default:
        return false;
    }
}
