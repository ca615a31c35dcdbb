/*
 * Implements the shared bootloader model. handleOutputReport takes the state lock, parses the
 * request through the overridable layout, logs its code, and dispatches erase, read and write to
 * private helpers, handing any other code to handleCommand. Flash is one byte array indexed from
 * FlashBase, every range check goes through inFlash, and the Locked helpers expect the caller to
 * hold m_mutex. Armed faults are consumed per matching command by faultHits.
 */
#include "FlashBootloader.h"

#include <QtEndian>

namespace {
constexpr quint32 Erase = 0x55;
constexpr quint32 Read = 0x56;
constexpr quint32 Write = 0x57;
constexpr quint32 DataReply = 0x58;
constexpr quint32 EraseReply = 0x59;

// Reads a little-endian 32-bit field, giving 0 when the report is too short to hold it.
quint32 field(const QByteArray &report, int offset)
{
    return report.size() >= offset + 4 ? qFromLittleEndian<quint32>(report.constData() + offset) : 0;
}

void put32(QByteArray &bytes, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}
} // namespace

FlashBootloader::FlashBootloader()
    : m_flash(FlashSize, char(0xFF))
{
}

quint32 FlashBootloader::sectorAddress(int sector)
{
    // Example: sector 2 starts at 0x08008000, sector 7 at 0x08020000 + 2 * 0x20000 = 0x08060000,
    // and sector 11 ends exactly at the end of the 1 MiB flash.
    if (sector < 4)
        return FlashBase + quint32(sector) * 0x4000;
    if (sector == 4)
        return 0x08010000;
    return 0x08020000 + quint32(sector - 5) * 0x20000;
}

int FlashBootloader::sectorSize(int sector)
{
    return sector < 4 ? 0x4000 : sector == 4 ? 0x10000 : 0x20000;
}

bool FlashBootloader::inFlash(quint32 address, quint32 length)
{
    // Compares the offset against FlashSize - length instead of adding, so no sum can wrap. For
    // example, address 0x080FFFF0 with length 0x20 has offset 0xFFFF0, which is above 0xFFFE0, so
    // it is rejected.
    return address >= FlashBase && length <= quint32(FlashSize) && address - FlashBase <= quint32(FlashSize) - length;
}

void FlashBootloader::putLocked(quint32 address, const QByteArray &bytes)
{
    // Data outside the flash is dropped without notice.
    if (inFlash(address, quint32(bytes.size())))
        m_flash.replace(int(address - FlashBase), bytes.size(), bytes);
}

void FlashBootloader::eraseRangeLocked(quint32 address, quint32 length)
{
    if (inFlash(address, length))
        m_flash.replace(int(address - FlashBase), int(length), QByteArray(int(length), char(0xFF)));
}

void FlashBootloader::fillLocked(quint8 value)
{
    m_flash.fill(char(value));
}

QByteArray FlashBootloader::flash(quint32 address, int length) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (length < 0 || !inFlash(address, quint32(length)))
        return QByteArray();
    return m_flash.mid(int(address - FlashBase), length);
}

QByteArray FlashBootloader::dump() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flash;
}

void FlashBootloader::setFlash(quint32 address, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    putLocked(address, bytes);
}

void FlashBootloader::eraseAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    fillLocked(0xFF);
}

void FlashBootloader::setFault(Fault fault, int skip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[fault] = {true, qMax(0, skip)};
}

void FlashBootloader::clearFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[fault] = {};
}

void FlashBootloader::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (FaultState &state : m_faults)
        state = {};
}

bool FlashBootloader::faultHits(Fault fault)
{
    // A skip of 2 lets two matching commands through, then hits the third and every later one
    // until the fault is cleared.
    FaultState &state = m_faults[fault];
    if (!state.armed)
        return false;
    if (state.skip > 0) {
        --state.skip;
        return false;
    }
    return true;
}

QList<QByteArray> FlashBootloader::eraseHistory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_erases;
}

int FlashBootloader::commandCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands.size();
}

QList<quint32> FlashBootloader::commandLog() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void FlashBootloader::clearHistory()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_erases.clear();
    m_commands.clear();
}

QByteArray FlashBootloader::reply(quint32 command, quint32 address, quint32 length, const QByteArray &payload)
{
    // Replies carry no report id: a 12-byte header plus up to 52 payload bytes fill exactly 64,
    // and the rest stays zero.
    QByteArray report(64, '\0');
    put32(report, 0, command);
    put32(report, 4, address);
    put32(report, 8, length);
    report.replace(12, qMin(payload.size(), MaxPayload), payload.left(MaxPayload));
    return report;
}

bool FlashBootloader::handleCommand(quint32, quint32, quint32, const QByteArray &, QList<QByteArray> *)
{
    return false;
}

bool FlashBootloader::readOther(quint32, quint32, QByteArray *) const
{
    return false;
}

FlashBootloader::Command FlashBootloader::parse(const QByteArray &report) const
{
    Command command;
    // Requests start with the report id, so each field sits one byte later than in a reply.
    command.code = field(report, 1);
    command.address = field(report, 5);
    command.length = field(report, 9);
    command.payload = report.mid(13, MaxPayload);
    return command;
}

QByteArray FlashBootloader::encode(quint32 command, quint32 address, quint32 length, const QByteArray &payload) const
{
    return reply(command, address, length, payload);
}

void FlashBootloader::spoilHeader(QByteArray &answer) const
{
    // Data replies get an address MaxPayload bytes higher.
    if (field(answer, 0) == DataReply)
        put32(answer, 4, field(answer, 4) + MaxPayload);
    else
        put32(answer, 0, Nak);
}

bool FlashBootloader::writable(quint32 address, quint32) const
{
    // Only the start address is checked: anything from sector 1 on is writable, and sector 0 never
    // is.
    return address >= sectorAddress(1);
}

QList<QByteArray> FlashBootloader::handleOutputReport(const QByteArray &report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Command request = parse(report);
    // Every request is logged before it is served, unknown codes included.
    m_commands.append(request.code);

    QList<QByteArray> replies;
    switch (request.code) {
    case Erase:
        replies << erase(request.length, request.payload);
        break;
    case Read:
        replies << read(request.address, request.length);
        break;
    case Write:
        replies << write(request.address, request.length, request.payload);
        break;
    default:
        if (!handleCommand(request.code, request.address, request.length, request.payload, &replies))
            replies << encode(Nak, request.address, request.length, QByteArray());
        break;
    }
    // Checked only when there is a reply, so a command answered with nothing does not use up the
    // fault's skip. Only the first reply is spoiled.
    if (!replies.isEmpty() && faultHits(WrongHeader))
        spoilHeader(replies.first());
    return replies;
}

bool FlashBootloader::eraseLocked(quint32 count, const QByteArray &payload)
{
    // Every sector is validated before any is erased, so a list naming sector 0 or any number from
    // 12 on erases nothing at all.
    if (count == 0 || count > quint32(MaxPayload))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        const int sector = quint8(payload.at(int(i)));
        if (sector < 1 || sector >= SectorCount)
            return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        const int sector = quint8(payload.at(int(i)));
        eraseRangeLocked(sectorAddress(sector), quint32(sectorSize(sector)));
    }
    return true;
}

QByteArray FlashBootloader::erase(quint32 length, const QByteArray &payload)
{
    // The request is recorded even when it is then refused, cut to the length it names.
    m_erases.append(payload.left(int(qMin<quint32>(length, quint32(maxPayload())))));
    // The fault is tested first, so it uses up its skip even on an invalid list, and a hit leaves
    // flash untouched.
    if (faultHits(EraseRefused) || !eraseLocked(length, payload))
        return encode(Nak, 0, length, QByteArray());
    return encode(EraseReply, 0, length, QByteArray());
}

QByteArray FlashBootloader::read(quint32 address, quint32 length)
{
    if (length > quint32(maxPayload()))
        return encode(Nak, address, length, QByteArray());
    // Reads are not limited by writable, so sector 0 can be read. Addresses outside flash go to
    // readOther.
    if (inFlash(address, length))
        return encode(DataReply, address, length, m_flash.mid(int(address - FlashBase), int(length)));
    QByteArray bytes;
    if (readOther(address, length, &bytes))
        return encode(DataReply, address, length, bytes);
    return encode(Nak, address, length, QByteArray());
}

QByteArray FlashBootloader::write(quint32 address, quint32 length, const QByteArray &payload)
{
    if (length > quint32(maxPayload()) || !inFlash(address, length) || !writable(address, length))
        return encode(Nak, address, length, QByteArray());
    const int offset = int(address - FlashBase);
    for (int i = 0; i < int(length); ++i)
        m_flash[offset + i] = char(m_flash.at(offset + i) & payload.at(i));
    // The flipped bit stays in flash, and the reply carries the stored bytes, so the host sees the
    // difference.
    if (length > 0 && faultHits(ReadBackDiffers))
        m_flash[offset] = char(m_flash.at(offset) ^ 0x01);
    return encode(DataReply, address, length, m_flash.mid(offset, int(length)));
}
