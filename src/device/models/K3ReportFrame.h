#pragma once

#include "ReportFrame.h"

// The K3 command report (also spoken by the M5): 32-bit code, address and length, 52 data bytes.
class K3ReportFrame : public ReportFrame
{
public:
    static const K3ReportFrame &instance();

    int maxData() const override;
    QByteArray make(quint32 code, quint32 address, quint32 count, const QByteArray &data = QByteArray()) const override;
    quint32 code(const QByteArray &report) const override;
    QByteArray data(const QByteArray &report, int count) const override;
    bool answers(const QByteArray &reply, const QByteArray &request, quint32 replyCode) const override;
};
