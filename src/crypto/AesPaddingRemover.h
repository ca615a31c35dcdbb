#pragma once

#include <QByteArray>

// Removal of the three padding schemes the cipher knows. Each returns a prefix of its input;
// input whose end does not fit the scheme comes back unchanged.
class AesPaddingRemover
{
public:
    // Drops every trailing 0x00 byte.
    static QByteArray stripZero(const QByteArray &data);
    // Reads the last byte as a signed count N and drops N bytes when 1 <= N <= size.
    static QByteArray stripPkcs7(const QByteArray &data);
    // Cuts before the last non-zero byte when that byte is the 0x80 marker.
    static QByteArray stripIso(const QByteArray &data);
};
