/*
 * Simulates the T8 adapter's upgrade mode on the shared FlashBootloader core by supplying the T8
 * report layout, the erase rule, the protected-region check, the boot flag commands and reads of
 * the unique identifier area. The constructors and install lay the flash out from a Profile, while
 * the public setters and getters take m_mutex so they can run beside other threads.
 */
#include "T8Bootloader.h"

#include "M5Bootloader.h"

#include <QtEndian>

namespace {
// Reply code for flash data; spoilHeader treats it apart from all other codes.
constexpr quint32 DataReply = 0x58;
constexpr int CodeAt = 1;     // in a reply (no report id)
constexpr int AddressAt = 2;
} // namespace

T8Bootloader::T8Bootloader()
    : T8Bootloader(Profile())
{
}

T8Bootloader::T8Bootloader(const Profile &profile)
{
    installLocked(profile);
}

quint16 T8Bootloader::productId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_productId;
}

QByteArray T8Bootloader::application(const Profile &profile)
{
    // qMax turns a negative size into an empty application; with fill 0x35 the bytes run 0x35,
    // 0x3A, 0x3F and so on.
    QByteArray bytes(qMax(0, profile.applicationSize), '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 5 + profile.applicationFill) & 0xFF);
    return bytes;
}

QByteArray T8Bootloader::hardwareBlock()
{
    QByteArray block(BlockSize, '\0');
    for (int i = 1; i < BlockSize - 1; ++i)
        block[i] = char(i);
    block[0] = char(0x55);
    block[BlockSize - 1] = char(0xAA);
    return block;
}

QByteArray T8Bootloader::auxiliaryBlock()
{
    QByteArray block(BlockSize, '\0');
    for (int i = 0; i < BlockSize; ++i)
        block[i] = char(0xA0 ^ i);
    return block;
}

QByteArray T8Bootloader::informationBlock(const QString &version, const QByteArray &application)
{
    return M5Bootloader::informationBlock(version, application, ApplicationAddress);
}

void T8Bootloader::install(const Profile &profile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    installLocked(profile);
}

void T8Bootloader::installLocked(const Profile &profile)
{
    // Erases everything first, so nothing of an earlier install survives outside the blocks
    // written below.
    fillLocked(0xFF);
    m_uniqueIdArea = profile.uniqueId.left(UniqueIdAreaSize).leftJustified(UniqueIdAreaSize, '\0');
    m_productId = profile.productId;
    m_bootFlag = profile.bootFlag;
    putLocked(HardwareAddress, hardwareBlock());
    // Built before the information block, which is derived from these bytes.
    const QByteArray app = application(profile);
    putLocked(InfoAddress, informationBlock(profile.version, app));
    putLocked(AuxiliaryAddress, auxiliaryBlock());
    putLocked(ApplicationAddress, app);
}

void T8Bootloader::setUniqueIdArea(const QByteArray &area)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uniqueIdArea = area.left(UniqueIdAreaSize).leftJustified(UniqueIdAreaSize, '\0');
}

void T8Bootloader::setBootFlag(quint8 flag)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bootFlag = flag;
}

quint8 T8Bootloader::bootFlag() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bootFlag;
}

FlashBootloader::Command T8Bootloader::parse(const QByteArray &report) const
{
    Command command;
    // A report without the T8 marker is nothing this bootloader knows.
    if (report.size() < 9 || quint8(report.at(1)) != Marker) {
        command.code = Nak;
        return command;
    }
    command.code = quint8(report.at(2));
    command.address = qFromLittleEndian<quint32>(report.constData() + 3);
    command.length = qFromLittleEndian<quint16>(report.constData() + 7);
    // Zero-padded to MaxData, so a short report still yields 56 data bytes.
    command.payload = report.mid(9, MaxData).leftJustified(MaxData, '\0');
    return command;
}

QByteArray T8Bootloader::encode(quint32 command, quint32 address, quint32 length, const QByteArray &payload) const
{
    // Replies carry no report id, so each field sits one byte earlier than in parse: code at 1,
    // address at 2, count at 6, data from 8.
    QByteArray report(64, '\0');
    report[0] = char(Marker);
    report[CodeAt] = char(command & 0xFF);
    qToLittleEndian<quint32>(address, report.data() + AddressAt);
    qToLittleEndian<quint16>(quint16(length), report.data() + 6);
    report.replace(8, qMin(payload.size(), MaxData), payload.left(MaxData));
    return report;
}

bool T8Bootloader::eraseLocked(quint32 length, const QByteArray &payload)
{
    // The data must hold exactly the little-endian start and size, 4 bytes each.
    if (length != 8 || payload.size() < 8)
        return false;
    const quint32 start = qFromLittleEndian<quint32>(payload.constData());
    const quint32 size = qFromLittleEndian<quint32>(payload.constData() + 4);
    if (size == 0 || !inFlash(start, size) || !writable(start, size))
        return false;
    eraseRangeLocked(start, size);
    return true;
}

bool T8Bootloader::writable(quint32 address, quint32) const
{
    // The bootloader and the hardware block are the factory's.
    return address >= InfoAddress;
}

void T8Bootloader::spoilHeader(QByteArray &reply) const
{
    // A data reply keeps its code and its address moves on by MaxData, so 0x08005000 becomes
    // 0x08005038; any other reply becomes a Nak.
    if (quint8(reply.at(CodeAt)) == DataReply) {
        const quint32 address = qFromLittleEndian<quint32>(reply.constData() + AddressAt);
        qToLittleEndian<quint32>(address + MaxData, reply.data() + AddressAt);
    } else {
        reply[CodeAt] = char(Nak);
    }
}

bool T8Bootloader::handleCommand(quint32 command, quint32 address, quint32 length, const QByteArray &payload,
                                 QList<QByteArray> *replies)
{
    if (command == BootFlagQuery) {
        *replies << encode(BootFlagQuery, address, length, QByteArray(1, char(m_bootFlag)));
        return true;
    }
    if (command == BootFlagClear) {
        // Takes the first data byte as the new flag; no reply is queued.
        m_bootFlag = quint8(payload.at(0));
        return true;
    }
    return false;
}

bool T8Bootloader::readOther(quint32 address, quint32 length, QByteArray *bytes) const
{
    const quint32 size = quint32(m_uniqueIdArea.size());
    // length is checked against the area first so size - length cannot wrap; then offset 24 with
    // length 8 passes, while length 9 fails.
    if (address < UniqueIdAddress || length > size || address - UniqueIdAddress > size - length)
        return false;
    *bytes = m_uniqueIdArea.mid(int(address - UniqueIdAddress), int(length));
    return true;
}
