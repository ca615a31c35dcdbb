/*
 * Answers each output report under a lock and counts the reports, so a caller can read how many
 * arrived.
 */
#include "EchoAdapter.h"

EchoAdapter::EchoAdapter(quint16 vendorId, quint16 productId, int interfaceNumber, int interfaceCount)
    : m_vendorId(vendorId), m_productId(productId), m_interfaceNumber(interfaceNumber),
      m_interfaceCount(interfaceCount)
{
}

QList<QByteArray> EchoAdapter::handleOutputReport(const QByteArray &report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_handled;
    // Drops the report id byte, then pads with zeros or cuts to 64 bytes. Byte 63 then gets the
    // count's low byte, so the third report is tagged 0x03 and the 256th 0x00.
    QByteArray reply = report.mid(1).leftJustified(64, '\0', true);
    reply[63] = char(m_handled & 0xFF);
    QList<QByteArray> replies;
    // A count of zero or less yields an empty reply list.
    for (int i = 0; i < m_repliesPerReport; ++i)
        replies.append(reply);
    return replies;
}

void EchoAdapter::setRepliesPerReport(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repliesPerReport = count;
}

int EchoAdapter::reportsHandled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handled;
}
