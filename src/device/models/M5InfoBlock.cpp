/*
 * Builds and reads the 256-byte information block. build writes its multi-byte fields
 * little-endian and leaves the unnamed bytes zero; isValid checks only the two frame bytes.
 */
#include "M5InfoBlock.h"

#include <QCryptographicHash>
#include <QtEndian>

QByteArray M5InfoBlock::build(quint8 major, quint8 minor, quint8 patch, const QByteArray &application)
{
    return build(major, minor, patch, application, ApplicationAddress);
}

QByteArray M5InfoBlock::build(quint8 major, quint8 minor, quint8 patch, const QByteArray &application,
                              quint32 applicationAddress)
{
    QByteArray block(Size, '\0');
    block[0] = char(0x55);
    qToLittleEndian<quint32>(applicationAddress, block.data() + 1);
    block[5] = char(major);
    block[6] = char(minor);
    block[7] = char(patch);
    // Example: a 0x1234-byte application puts 34 12 00 00 in bytes 8 to 11. The 16-byte digest
    // then replaces bytes 12 to 27 in place, so the block stays 256 bytes.
    qToLittleEndian<quint32>(quint32(application.size()), block.data() + 8);
    block.replace(12, 16, QCryptographicHash::hash(application, QCryptographicHash::Md5));
    block[Size - 1] = char(0xAA);
    return block;
}

bool M5InfoBlock::isValid(const QByteArray &block)
{
    return block.size() == Size && quint8(block.at(0)) == 0x55 && quint8(block.at(Size - 1)) == 0xAA;
}

QString M5InfoBlock::versionText(const QByteArray &block)
{
    // Only the size is checked, not isValid, so any block of 8 or more bytes yields text; bytes 2,
    // 1 and 0 give "2.1.0".
    if (block.size() < 8)
        return QString();
    return QStringLiteral("%1.%2.%3").arg(quint8(block.at(5))).arg(quint8(block.at(6))).arg(quint8(block.at(7)));
}
