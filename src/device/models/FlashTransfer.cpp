/*
 * Carries out the bootloaders' read and write over the bridge, using the ReportFrame to build
 * requests and check replies. read and write split the work into chunks of the frame's maxData.
 * Each reply must answer its request with code 0x58. Progress is reported as a fraction and reset
 * to 0 at the end. write also compares the echoed data with what it sent. The frame is held by
 * reference, so it must outlive the transfer.
 */
#include "FlashTransfer.h"

#include "BridgeUSB.h"
#include "FlashImage.h"
#include "ReportFrame.h"

#include <QDebug>
#include <cstring>

FlashTransfer::FlashTransfer(const ReportFrame &frame, std::function<void(double)> progress, BridgeUSB *bridge)
    : m_frame(frame), m_progress(std::move(progress)), m_bridge(bridge)
{
}

BridgeUSB *FlashTransfer::bridge() const
{
    // A null bridge means the shared instance.
    return m_bridge ? m_bridge : BridgeUSB::instance();
}

void FlashTransfer::progress(double value) const
{
    if (m_progress)
        m_progress(value);
}

QByteArray FlashTransfer::exchange(const QByteArray &request, int timeoutMs) const
{
    QByteArray reply = bridge()->exchange(request, BridgeUSB::ReportSize, timeoutMs);
    if (reply.isEmpty()) {
        qWarning().noquote() << m_logPrefix + QStringLiteral("readCMDData read error !!!");
        return reply;
    }
    // Short replies are zero-padded and long ones trimmed, so callers can index any byte of one
    // report.
    if (reply.size() < BridgeUSB::ReportSize)
        reply.append(QByteArray(BridgeUSB::ReportSize - reply.size(), '\0'));
    return reply.left(BridgeUSB::ReportSize);
}

bool FlashTransfer::send(const QByteArray &request) const
{
    if (!bridge()->writeCMDData(request)) {
        qWarning().noquote() << m_logPrefix + QStringLiteral("writeCMDData write error !!!");
        return false;
    }
    return true;
}

int FlashTransfer::eraseTimeout(int sectorCount) const
{
    const int normal = bridge()->replyTimeout();
    // Integer halving: with a normal bound of 1000 ms and 3 sectors the wait is 1000 + 500 × 3 =
    // 2500 ms. A negative count adds nothing.
    return normal + normal / 2 * qMax(0, sectorCount);
}

FlashTransfer::Result FlashTransfer::read(quint32 address, int length, char *destination) const
{
    Result result = Ok;
    int remaining = length;
    int offset = 0;
    while (remaining > 0) {
        // The last chunk may be shorter; with a maxData of 56, 100 bytes go as 56 then 44.
        const int chunk = qMin(remaining, m_frame.maxData());
        const QByteArray request = m_frame.make(ReadCode, address, quint32(chunk));
        const QByteArray reply = exchange(request);
        if (reply.isEmpty()) {
            result = ReplyMissing;
            break;
        }
        if (!m_frame.answers(reply, request, DataReplyCode)) {
            result = ReplyMismatch;
            break;
        }
        // Copies chunk bytes per reply, so destination must hold length bytes.
        std::memcpy(destination + offset, m_frame.data(reply, chunk).constData(), size_t(chunk));
        offset += chunk;
        address += quint32(chunk);
        remaining -= chunk;
        progress(double(length - remaining) / length);
    }
    // Progress is reset to 0 after a failure as well.
    progress(0.0);
    return result;
}

FlashTransfer::Result FlashTransfer::write(const FlashImage &image) const
{
    QVector<int> order;
    for (int k = 0; k < image.segmentCount(); ++k)
        order.append(k);
    return write(image, order);
}

FlashTransfer::Result FlashTransfer::write(const FlashImage &image, const QVector<int> &order) const
{
    qDebug() << "write2Flash...";
    const qint64 total = image.totalLength();
    qint64 written = 0;
    Result result = Ok;
    for (int i = 0; i < order.size() && result == Ok; ++i) {
        const int k = order.at(i);
        // Indexes outside the contiguous pieces are skipped instead of failing the write.
        if (k < 0 || k >= image.segmentCount())
            continue;
        quint32 address = image.segment(k).address;
        qint64 remaining = image.segment(k).length;
        const char *source = image.segmentData(k);
        while (remaining > 0) {
            const int chunk = int(qMin<qint64>(remaining, m_frame.maxData()));
            const QByteArray data(source, chunk);
            const QByteArray request = m_frame.make(WriteCode, address, quint32(chunk), data);
            // Calls the bridge directly, without the padding and warning that exchange adds.
            const QByteArray reply = bridge()->exchange(request, BridgeUSB::ReportSize);
            if (reply.isEmpty()) {
                qWarning() << "write2Flash write error!";
                result = ReplyMissing;
                break;
            }
            if (!m_frame.answers(reply, request, DataReplyCode)) {
                qWarning() << "write2Flash USB_ERR_DATA_VERIFY 2";
                result = ReplyMismatch;
                break;
            }
            const QByteArray readBack = m_frame.data(reply, chunk);
            // The bootloader echoes the written bytes; any difference stops the whole write.
            if (readBack != data) {
                qWarning() << "write2Flash USB_ERR_DATA_VERIFY 1";
                qDebug() << "write_data:" << data.toHex();
                qDebug() << "read_data :" << readBack.toHex();
                result = VerifyFailed;
                break;
            }
            address += quint32(chunk);
            source += chunk;
            remaining -= chunk;
            written += chunk;
            // The fraction is over all pieces of the plan, so an order that leaves pieces out ends
            // below 1 before the reset.
            progress(double(written) / double(total));
        }
    }
    progress(0.0);
    return result;
}
