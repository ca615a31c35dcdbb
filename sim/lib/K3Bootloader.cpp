#include "K3Bootloader.h"

#include <QStringList>
#include <QtEndian>

namespace {
constexpr quint32 Erase = 0x55;
constexpr quint32 Read = 0x56;
constexpr quint32 Write = 0x57;
constexpr quint32 DataReply = 0x58;
constexpr quint32 EraseReply = 0x59;
constexpr quint32 RunStatus = 0x5D;
constexpr quint32 Reboot = 0x61;
constexpr int MaxPayload = 52;
constexpr quint32 HardwareBlock = 0x08003FC0;
constexpr quint32 InfoSector = 0x08004000;

quint32 field(const QByteArray &report, int offset)
{
    return report.size() >= offset + 4 ? qFromLittleEndian<quint32>(report.constData() + offset) : 0;
}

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
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return major > 5 || (major == 5 && minor >= 5);
}

quint32 K3Bootloader::sectorAddress(int sector)
{
    if (sector < 4)
        return FlashBase + quint32(sector) * 0x4000;
    if (sector == 4)
        return 0x08010000;
    return 0x08020000 + quint32(sector - 5) * 0x20000;
}

int K3Bootloader::sectorSize(int sector)
{
    return sector < 4 ? 0x4000 : sector == 4 ? 0x10000 : 0x20000;
}

void K3Bootloader::install(const Profile &profile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    installLocked(profile);
}

void K3Bootloader::installLocked(const Profile &profile)
{
    m_flash = QByteArray(FlashSize, char(0xFF));
    const bool newLayout = isNewLayout(profile.version);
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
    if (newLayout)
        putLocked(0x08020000, emptyRecord(mark));

    QByteArray firmware(profile.firmwareSize + 2, '\0');
    for (int i = 0; i < profile.firmwareSize; ++i)
        firmware[i] = char((i + profile.firmwareFill) & 0xFF);
    put16(firmware, profile.firmwareSize, 0xAA55);
    putLocked(firmwareAddress, firmware);
}

bool K3Bootloader::inFlash(quint32 address, quint32 length)
{
    return address >= FlashBase && length <= quint32(FlashSize) && address - FlashBase <= quint32(FlashSize) - length;
}

void K3Bootloader::putLocked(quint32 address, const QByteArray &bytes)
{
    if (inFlash(address, quint32(bytes.size())))
        m_flash.replace(int(address - FlashBase), bytes.size(), bytes);
}

QByteArray K3Bootloader::flash(quint32 address, int length) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (length < 0 || !inFlash(address, quint32(length)))
        return QByteArray();
    return m_flash.mid(int(address - FlashBase), length);
}

QByteArray K3Bootloader::dump() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flash;
}

void K3Bootloader::setFlash(quint32 address, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    putLocked(address, bytes);
}

void K3Bootloader::eraseAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flash.fill(char(0xFF));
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

void K3Bootloader::setFault(Fault fault, int skip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[fault] = {true, qMax(0, skip)};
}

void K3Bootloader::clearFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[fault] = {};
}

void K3Bootloader::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (FaultState &state : m_faults)
        state = {};
}

bool K3Bootloader::faultHits(Fault fault)
{
    FaultState &state = m_faults[fault];
    if (!state.armed)
        return false;
    if (state.skip > 0) {
        --state.skip;
        return false;
    }
    return true;
}

QList<QByteArray> K3Bootloader::eraseHistory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_erases;
}

int K3Bootloader::rebootCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reboots;
}

int K3Bootloader::commandCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands.size();
}

QList<quint32> K3Bootloader::commandLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void K3Bootloader::clearHistory()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_erases.clear();
    m_commands.clear();
    m_reboots = 0;
}

QByteArray K3Bootloader::reply(quint32 command, quint32 address, quint32 length, const QByteArray &payload) const
{
    QByteArray report(64, '\0');
    put32(report, 0, command);
    put32(report, 4, address);
    put32(report, 8, length);
    report.replace(12, qMin(payload.size(), MaxPayload), payload.left(MaxPayload));
    return report;
}

QList<QByteArray> K3Bootloader::handleOutputReport(const QByteArray &report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const quint32 command = field(report, 1);
    const quint32 address = field(report, 5);
    const quint32 length = field(report, 9);
    const QByteArray payload = report.mid(13, MaxPayload);
    m_commands.append(command);

    QByteArray answer;
    switch (command) {
    case Reboot:
        ++m_reboots;
        return {};
    case Erase:
        answer = erase(length, payload);
        break;
    case Read:
        answer = read(address, length);
        break;
    case Write:
        answer = write(address, length, payload);
        break;
    case RunStatus:
        answer = reply(RunStatus, 0, 4, m_runStatus);
        break;
    default:
        answer = reply(Nak, address, length, QByteArray());
        break;
    }
    if (faultHits(WrongHeader)) {
        if (field(answer, 0) == DataReply)
            put32(answer, 4, field(answer, 4) + MaxPayload);
        else
            put32(answer, 0, Nak);
    }
    return {answer};
}

QByteArray K3Bootloader::erase(quint32 count, const QByteArray &payload)
{
    m_erases.append(payload.left(int(qMin<quint32>(count, MaxPayload))));
    if (count == 0 || count > quint32(MaxPayload) || faultHits(EraseRefused))
        return reply(Nak, 0, count, QByteArray());
    for (quint32 i = 0; i < count; ++i) {
        const int sector = quint8(payload.at(int(i)));
        if (sector < 1 || sector >= SectorCount)
            return reply(Nak, 0, count, QByteArray());
    }
    for (quint32 i = 0; i < count; ++i) {
        const int sector = quint8(payload.at(int(i)));
        m_flash.replace(int(sectorAddress(sector) - FlashBase), sectorSize(sector),
                        QByteArray(sectorSize(sector), char(0xFF)));
    }
    return reply(EraseReply, 0, count, QByteArray());
}

QByteArray K3Bootloader::read(quint32 address, quint32 length)
{
    if (length > quint32(MaxPayload) || !inFlash(address, length))
        return reply(Nak, address, length, QByteArray());
    return reply(DataReply, address, length, m_flash.mid(int(address - FlashBase), int(length)));
}

QByteArray K3Bootloader::write(quint32 address, quint32 length, const QByteArray &payload)
{
    if (length > quint32(MaxPayload) || !inFlash(address, length) || address < sectorAddress(1))
        return reply(Nak, address, length, QByteArray());
    const int offset = int(address - FlashBase);
    for (int i = 0; i < int(length); ++i)
        m_flash[offset + i] = char(m_flash.at(offset + i) & payload.at(i));
    if (length > 0 && faultHits(ReadBackDiffers))
        m_flash[offset] = char(m_flash.at(offset) ^ 0x01);
    return reply(DataReply, address, length, m_flash.mid(offset, int(length)));
}
