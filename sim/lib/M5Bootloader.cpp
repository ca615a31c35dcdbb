/*
 * Builds the M5 model's flash from a profile on a flash first wiped to 0xFF: a generated
 * application, an information block that describes it with its MD5, and a readable factory block.
 * The unique identifier lives outside the flash array, so eraseAll leaves it alone, and readOther
 * serves it to read commands.
 */
#include "M5Bootloader.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QtEndian>

M5Bootloader::M5Bootloader()
    : M5Bootloader(Profile())
{
}

M5Bootloader::M5Bootloader(const Profile &profile)
{
    installLocked(profile);
}

QByteArray M5Bootloader::application(const Profile &profile)
{
    QByteArray bytes(qMax(0, profile.applicationSize), '\0');
    // With fill 0 the bytes run 0, 3, 6, and byte 86 wraps to 258 & 0xFF = 2.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 3 + profile.applicationFill) & 0xFF);
    return bytes;
}

QByteArray M5Bootloader::informationBlock(const QString &version, const QByteArray &application)
{
    return informationBlock(version, application, ApplicationAddress);
}

QByteArray M5Bootloader::informationBlock(const QString &version, const QByteArray &application,
                                          quint32 applicationAddress)
{
    // Byte 0 is 0x55 and bytes 1 to 4 hold the little-endian application address. Bytes 5 to 7
    // hold the low bytes of the version parts, 8 to 11 the application size, 12 to 27 its MD5, and
    // byte 255 is 0xAA.
    QByteArray block(InfoSize, '\0');
    block[0] = char(0x55);
    qToLittleEndian<quint32>(applicationAddress, block.data() + 1);
    const QStringList parts = version.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i)
        block[5 + i] = char(parts.value(i).toUInt() & 0xFF);
    qToLittleEndian<quint32>(quint32(application.size()), block.data() + 8);
    block.replace(12, 16, QCryptographicHash::hash(application, QCryptographicHash::Md5));
    block[255] = char(0xAA);
    return block;
}

void M5Bootloader::install(const Profile &profile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    installLocked(profile);
}

void M5Bootloader::installLocked(const Profile &profile)
{
    fillLocked(0xFF);
    m_uniqueId = profile.uniqueId.left(12).leftJustified(12, '\0');
    // The factory block's content means nothing to the host; it only has to be readable.
    QByteArray factory(64, '\0');
    for (int i = 0; i < factory.size(); ++i)
        factory[i] = char(0xC0 + i);
    putLocked(FactoryBlockAddress, factory);
    const QByteArray app = application(profile);
    putLocked(InfoAddress, informationBlock(profile.version, app));
    putLocked(ApplicationAddress, app);
}

void M5Bootloader::setUniqueId(const QByteArray &id12)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uniqueId = id12.left(12).leftJustified(12, '\0');
}

QByteArray M5Bootloader::uniqueId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uniqueId;
}

bool M5Bootloader::readOther(quint32 address, quint32 length, QByteArray *bytes) const
{
    const quint32 size = quint32(m_uniqueId.size());
    // Bounds check against the 12 identifier bytes, written so nothing can wrap. A read of 4 at
    // UniqueIdAddress + 8 returns bytes 8 to 11, while one at + 10 is refused.
    if (address < UniqueIdAddress || length > size || address - UniqueIdAddress > size - length)
        return false;
    *bytes = m_uniqueId.mid(int(address - UniqueIdAddress), int(length));
    return true;
}
