/*
 * Exposes K3Report through the ReportFrame interface so the shared transfer code can build and
 * check K3 reports; each override forwards its arguments unchanged.
 */
#include "K3ReportFrame.h"

#include "K3Report.h"

const K3ReportFrame &K3ReportFrame::instance()
{
    // One shared instance, built on first use and handed to each K3FlashTransfer.
    static const K3ReportFrame frame;
    return frame;
}

int K3ReportFrame::maxData() const
{
    return K3Report::MaxPayload;
}

QByteArray K3ReportFrame::make(quint32 code, quint32 address, quint32 count, const QByteArray &data) const
{
    return K3Report::make(code, address, count, data);
}

quint32 K3ReportFrame::code(const QByteArray &report) const
{
    return K3Report::command(report);
}

QByteArray K3ReportFrame::data(const QByteArray &report, int count) const
{
    return K3Report::payload(report, count);
}

bool K3ReportFrame::answers(const QByteArray &reply, const QByteArray &request, quint32 replyCode) const
{
    return K3Report::answers(reply, request, replyCode);
}
