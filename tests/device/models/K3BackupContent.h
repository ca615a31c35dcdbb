#pragma once

// Backup content and files as the K3 firmware leaves them, for the backup and restore tests.
#include "K3Bootloader.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace {
constexpr int ContentSize = 0x3C400;
const QString SerialText = QStringLiteral("a1b2c3d4e5f6071829304a5b");

inline QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(value, bytes.data());
    return bytes;
}

inline void put16(QByteArray &bytes, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + offset);
}

inline QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

inline QByteArray xorWith(QByteArray bytes, const QByteArray &key)
{
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ key.at(i % 16));
    return bytes;
}

// File bytes of a backup of content taken on the adapter with the given serial text.
inline QByteArray scrambledBackup(const QByteArray &content, const QString &serial = SerialText)
{
    return xorWith(content + md5(content), md5(serial.toLocal8Bit()));
}

// An old-format macro entry: 85-byte header (length, type, name) and a body.
inline QByteArray oldEntry(int type, const QByteArray &name, int bodySize, char bodySeed)
{
    QByteArray entry(85, '\0');
    put16(entry, 0, quint16(85 + bodySize));
    entry[4] = char(type);
    entry.replace(5, name.size(), name);
    entry[0x39] = char(0x21);
    entry[84] = char(0x7E); // replaced by the conversion
    for (int i = 0; i < bodySize; ++i)
        entry.append(char(bodySeed + i));
    return entry;
}

inline QByteArray currentEntry(const QByteArray &old, int typeCode)
{
    QByteArray entry = old.left(85) + QByteArray(47, '\0') + old.mid(85);
    put16(entry, 0, quint16(old.size() + 47));
    entry[2] = 0;
    entry[3] = 0;
    entry[4] = 4;
    entry[84] = char(typeCode);
    return entry;
}

inline QByteArray entries()
{
    return oldEntry(0, "alpha", 10, '\xB0') + oldEntry(2, "b", 3, '\xC0') + oldEntry(5, "gamma", 0, 0);
}

inline QByteArray convertedEntries()
{
    return currentEntry(oldEntry(0, "alpha", 10, '\xB0'), 2) + currentEntry(oldEntry(2, "b", 3, '\xC0'), 1)
        + currentEntry(oldEntry(5, "gamma", 0, 0), 0);
}

inline QByteArray record(int length, quint16 mark, char seed)
{
    QByteArray bytes(length, '\0');
    for (int i = 2; i < length - 2; ++i)
        bytes[i] = char(seed + i);
    put16(bytes, 0, quint16(length));
    put16(bytes, length - 2, mark);
    return bytes;
}

// Backup content as the given firmware version would have left it: settings, records and
// three macro entries in the old place (old layout) or in a sector 5 record (new layout).
inline QByteArray backupContent(const QString &version)
{
    const bool newLayout = K3Bootloader::isNewLayout(version);
    const quint16 mark = newLayout ? 0x55AA : 0xAA55;
    QByteArray content(ContentSize, '\0');
    const QStringList parts = version.split('.');
    content[0] = char(0x55);
    for (int i = 0; i < 3; ++i)
        content[1 + i] = char(parts.at(i).toUInt());
    qToLittleEndian<quint32>(newLayout ? 0x08040000 : 0x08020000, content.data() + 4);
    qToLittleEndian<quint32>(4096, content.data() + 8);
    put16(content, 0x40, 0xAA55);
    for (int i = 0x42; i < 0xE4; ++i)
        content[i] = char(i ^ 0x5A);
    content[0x82] = 2; // boot mode
    for (int i = 0x3F1D; i < 0x3FFF; ++i)
        content[i] = char(0x3C + i);
    content[0x3FFF] = char(0xAA);
    content.replace(0x4000, 70, record(70, mark, 0x10));
    content.replace(0xC000, 80, record(80, mark, 0x20));
    if (newLayout) {
        QByteArray s(64, '\0');
        for (int i = 5; i < 64; ++i)
            s[i] = char(0x90 + i);
        s.append(entries());
        s[2] = 3;
        put16(s, 3, quint16(entries().size()));
        s.append(QByteArray(64, '\0'));
        s.append(le16(mark));
        put16(s, 0, quint16(s.size()));
        content.replace(0x1C000, s.size(), s);
    } else {
        content[0x124] = 3;
        content.replace(0x164, entries().size(), entries());
    }
    return content;
}
} // namespace
