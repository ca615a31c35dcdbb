#pragma once

#include "ReportFrame.h"

// The T8 bootloader's report: report id, the marker byte 0x04, an 8-bit code, a 32-bit address,
// a 16-bit count and up to 56 data bytes (little-endian). Replies carry the same fields.
class T8Report : public ReportFrame
{
public:
    enum Code : quint8 {
        Erase = 0x55,
        Read = 0x56,
        Write = 0x57,
        DataReply = 0x58,
        EraseReply = 0x59,
        Restart = 0x5B,
        BootFlagClear = 0x5C,
        BootFlagQuery = 0x5D
    };
    static constexpr int Size = 65;
    static constexpr quint8 Marker = 0x04;
    static constexpr int CodeOffset = 2;
    static constexpr int AddressOffset = 3;
    static constexpr int CountOffset = 7;
    static constexpr int DataOffset = 9;
    static constexpr int MaxData = 56;

    static const T8Report &instance();

    int maxData() const override { return MaxData; }
    QByteArray make(quint32 code, quint32 address, quint32 count, const QByteArray &data = QByteArray()) const override;
    quint32 code(const QByteArray &report) const override;
    QByteArray data(const QByteArray &report, int count) const override;
    bool answers(const QByteArray &reply, const QByteArray &request, quint32 replyCode) const override;

    static quint32 address(const QByteArray &report);
    static quint16 count(const QByteArray &report);
    // The erase-region request: count 8, the region's start and length as data.
    static QByteArray eraseRegion(quint32 start, quint32 length);
};
