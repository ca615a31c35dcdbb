#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The M5 information block (256 bytes at 0x08004000): 0x55, the application start address,
// the version bytes, the application length and its MD5 digest, zeros, and 0xAA at the end.
class M5InfoBlock
{
public:
    static constexpr quint32 Address = 0x08004000;
    static constexpr int Size = 256;
    static constexpr quint32 ApplicationAddress = 0x08010000;

    static QByteArray build(quint8 major, quint8 minor, quint8 patch, const QByteArray &application);
    // The same layout naming another start address (the T8 keeps its application elsewhere).
    static QByteArray build(quint8 major, quint8 minor, quint8 patch, const QByteArray &application,
                            quint32 applicationAddress);
    // 0x55 first and 0xAA last.
    static bool isValid(const QByteArray &block);
    // "major.minor.patch" from bytes 5 to 7.
    static QString versionText(const QByteArray &block);
};
