#include "K3FlashTransfer.h"

#include "BridgeUSB.h"
#include "FlashImage.h"
#include "K3Report.h"

#include <QDebug>
#include <cstring>

K3FlashTransfer::K3FlashTransfer(std::function<void(double)> progress, BridgeUSB *bridge)
    : m_progress(std::move(progress)), m_bridge(bridge)
{
}

BridgeUSB *K3FlashTransfer::bridge() const
{
    return m_bridge ? m_bridge : BridgeUSB::instance();
}

void K3FlashTransfer::progress(double value) const
{
    if (m_progress)
        m_progress(value);
}

QByteArray K3FlashTransfer::exchange(const QByteArray &request, int timeoutMs) const
{
    QByteArray reply = bridge()->exchange(request, K3Report::Size, timeoutMs);
    if (reply.isEmpty()) {
        qWarning().noquote() << m_logPrefix + QStringLiteral("readCMDData read error !!!");
        return reply;
    }
    if (reply.size() < K3Report::Size)
        reply.append(QByteArray(K3Report::Size - reply.size(), '\0'));
    return reply.left(K3Report::Size);
}

bool K3FlashTransfer::send(const QByteArray &request) const
{
    if (!bridge()->writeCMDData(request)) {
        qWarning().noquote() << m_logPrefix + QStringLiteral("writeCMDData write error !!!");
        return false;
    }
    return true;
}

int K3FlashTransfer::eraseTimeout(int sectorCount) const
{
    const int normal = bridge()->replyTimeout();
    return normal + normal / 2 * qMax(0, sectorCount);
}

K3FlashTransfer::Result K3FlashTransfer::read(quint32 address, int length, char *destination) const
{
    Result result = Ok;
    int remaining = length;
    int offset = 0;
    while (remaining > 0) {
        const int chunk = qMin(remaining, K3Report::MaxPayload);
        const QByteArray request = K3Report::make(K3Report::Read, address, quint32(chunk));
        const QByteArray reply = exchange(request);
        if (reply.isEmpty()) {
            result = ReplyMissing;
            break;
        }
        if (!K3Report::answers(reply, request, K3Report::DataReply)) {
            result = ReplyMismatch;
            break;
        }
        std::memcpy(destination + offset, reply.constData() + K3Report::PayloadOffset, size_t(chunk));
        offset += chunk;
        address += quint32(chunk);
        remaining -= chunk;
        progress(double(length - remaining) / length);
    }
    progress(0.0);
    return result;
}

K3FlashTransfer::Result K3FlashTransfer::erase(const FlashImage &image) const
{
    qDebug() << "eraseFlash...";
    const QByteArray request = K3Report::make(K3Report::Erase, 0, quint32(image.sectorCount()), image.sectorList());
    const QByteArray reply = exchange(request, eraseTimeout(image.sectorCount()));
    const quint32 code = K3Report::command(reply);
    if (code != K3Report::EraseReply) {
        qWarning() << "erase error !" << code;
        return EraseNotConfirmed;
    }
    return Ok;
}

K3FlashTransfer::Result K3FlashTransfer::write(const FlashImage &image) const
{
    qDebug() << "write2Flash...";
    const qint64 total = image.totalLength();
    qint64 written = 0;
    Result result = Ok;
    for (int k = 0; k < image.segmentCount() && result == Ok; ++k) {
        quint32 address = image.segment(k).address;
        qint64 remaining = image.segment(k).length;
        const char *source = image.segmentData(k);
        while (remaining > 0) {
            const int chunk = int(qMin<qint64>(remaining, K3Report::MaxPayload));
            const QByteArray data(source, chunk);
            const QByteArray request = K3Report::make(K3Report::Write, address, quint32(chunk), data);
            const QByteArray reply = bridge()->exchange(request, K3Report::Size);
            if (reply.isEmpty()) {
                qWarning() << "write2Flash write error!";
                result = ReplyMissing;
                break;
            }
            if (!K3Report::answers(reply, request, K3Report::DataReply)) {
                qWarning() << "write2Flash USB_ERR_DATA_VERIFY 2";
                result = ReplyMismatch;
                break;
            }
            const QByteArray readBack = K3Report::payload(reply, chunk);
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
            progress(double(written) / double(total));
        }
    }
    progress(0.0);
    return result;
}
