/*
 * Trims padding from the end of a decrypted array by scanning backwards. Each method returns a
 * prefix, or the input unchanged.
 */
#include "AesPaddingRemover.h"

QByteArray AesPaddingRemover::stripZero(const QByteArray &data)
{
    int end = data.size();
    while (end > 0 && data.at(end - 1) == '\0')
        --end;
    return data.left(end);
}

QByteArray AesPaddingRemover::stripPkcs7(const QByteArray &data)
{
    if (data.isEmpty())
        return data;
    // The cast through qint8 makes bytes of 0x80 or above negative, so they are rejected. A last
    // byte of 0x04 on 16 bytes keeps the first 12.
    const int count = static_cast<qint8>(data.at(data.size() - 1));
    if (count < 1 || count > data.size())
        return data;
    return data.left(data.size() - count);
}

QByteArray AesPaddingRemover::stripIso(const QByteArray &data)
{
    int last = data.size() - 1;
    while (last >= 0 && data.at(last) == '\0')
        --last;
    if (last < 0 || static_cast<quint8>(data.at(last)) != 0x80)
        return data;
    // An empty or all-zero array gives last < 0 and comes back as it is.
    return data.left(last);
}
