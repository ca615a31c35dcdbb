#pragma once

#include "VirtualAdapter.h"

#include <mutex>

// A stand-in adapter with no protocol: answers every report with its 64-byte body, tagged with
// a running count in its last byte. Used where no bootloader model exists.
class EchoAdapter : public VirtualAdapter
{
public:
    EchoAdapter(quint16 vendorId, quint16 productId, int interfaceNumber = 0, int interfaceCount = 1);

    quint16 vendorId() const override { return m_vendorId; }
    quint16 productId() const override { return m_productId; }
    int interfaceNumber() const override { return m_interfaceNumber; }
    int interfaceCount() const override { return m_interfaceCount; }
    QList<QByteArray> handleOutputReport(const QByteArray &report) override;

    // Each report is answered by this many copies of its reply (models a device that sends a
    // spurious extra report).
    void setRepliesPerReport(int count);
    int reportsHandled() const;

private:
    quint16 m_vendorId;
    quint16 m_productId;
    int m_interfaceNumber;
    int m_interfaceCount;
    mutable std::mutex m_mutex;
    int m_repliesPerReport = 1;
    int m_handled = 0;
};
