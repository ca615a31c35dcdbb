#pragma once

#include <QByteArray>
#include <QtGlobal>

// How one bootloader lays out its 65-byte command and reply reports (report id first): where
// the code, address, count and data sit and how many data bytes one report carries.
class ReportFrame
{
public:
    virtual ~ReportFrame() = default;

    // Largest number of data bytes one report carries.
    virtual int maxData() const = 0;
    // A request; data bytes past maxData() are dropped, unused ones are 0.
    virtual QByteArray make(quint32 code, quint32 address, quint32 count, const QByteArray &data = QByteArray()) const = 0;
    virtual quint32 code(const QByteArray &report) const = 0;
    // count data bytes of a report (zero-filled when the report is short).
    virtual QByteArray data(const QByteArray &report, int count) const = 0;
    // Whether reply answers request with the given reply code: same report id, address and count.
    virtual bool answers(const QByteArray &reply, const QByteArray &request, quint32 replyCode) const = 0;
};
