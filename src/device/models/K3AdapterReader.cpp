/*
 * Wraps a borrowed flash transfer with the reads that inspect an adapter: the information sector
 * fetched as raw Read reports, a run-status query, plain block reads and 16-bit marks.
 * readInformationSector and runStatus build request reports themselves and check the replies with
 * K3Report, while read goes through the transfer's own read, which read16 and recordEndMark reuse.
 * The reader keeps only a reference to the transfer, so the transfer must outlive it, and it holds
 * no state between calls.
 */
#include "K3AdapterReader.h"

#include "K3FlashLayout.h"
#include "K3FlashTransfer.h"
#include "K3InfoSector.h"
#include "K3Report.h"

#include <QDebug>

K3AdapterReader::K3AdapterReader(const K3FlashTransfer &transfer)
    : m_transfer(transfer)
{
}

bool K3AdapterReader::readInformationSector(QByteArray *info) const
{
    // The sector is assembled in a local buffer, so a failed exchange partway through leaves the
    // caller's buffer as it was.
    QByteArray copy(K3InfoSector::Size, '\0');
    quint32 address = K3FlashLayout::InfoAddress;
    // Each pass requests a full MaxPayload at the next address, and count below trims the last
    // copy; for instance, if Size were 128 with 52-byte pieces, the passes copy 52, 52 and 24
    // bytes.
    for (int offset = 0; offset < K3InfoSector::Size; offset += K3Report::MaxPayload) {
        const QByteArray request = K3Report::make(K3Report::Read, address, K3Report::MaxPayload);
        const QByteArray reply = m_transfer.exchange(request);
        if (reply.isEmpty()) {
            qWarning() << "updateVersion read error !!!";
            return false;
        }
        if (!K3Report::answers(reply, request, K3Report::DataReply)) {
            qWarning() << "updateVersion Error" << address << K3Report::address(reply);
            return false;
        }
        const int count = qMin(K3Report::MaxPayload, K3InfoSector::Size - offset);
        copy.replace(offset, count, reply.mid(K3Report::PayloadOffset, count));
        address += K3Report::MaxPayload;
    }
    *info = copy;
    return true;
}

QByteArray K3AdapterReader::runStatus() const
{
    // Asks for 4 status bytes at address 0; the reply is taken only when it echoes the RunStatus
    // command with a length of 4.
    const QByteArray reply = m_transfer.exchange(K3Report::make(K3Report::RunStatus, 0, 4));
    if (K3Report::command(reply) == K3Report::RunStatus && K3Report::length(reply) == 4)
        return K3Report::payload(reply, 4);
    qWarning() << "getRunStatus Error!!!";
    // Returning four bytes even on failure keeps callers that index at(0) in range.
    return QByteArray(4, '\0');
}

bool K3AdapterReader::read(quint32 address, int length, QByteArray *bytes) const
{
    QByteArray buffer(length, '\0');
    if (m_transfer.read(address, length, buffer.data()) != K3FlashTransfer::Ok)
        return false;
    *bytes = buffer;
    return true;
}

quint16 K3AdapterReader::read16(quint32 address) const
{
    QByteArray mark;
    // A failed read returns 0, which a caller cannot tell apart from a stored zero.
    return read(address, 2, &mark) ? K3InfoSector::read16(mark, 0) : 0;
}

quint16 K3AdapterReader::recordEndMark(quint32 address, int maxLength) const
{
    QByteArray head;
    // 64 bytes are fetched, but only the 16-bit length at offset 0 is used.
    if (!read(address, 64, &head))
        return 0;
    const int length = K3InfoSector::read16(head, 0);
    if (length < 2 || length > maxLength)
        return 0;
    // The mark is the record's last two bytes: a length of 0x40 at address A reads the word at A +
    // 0x3E.
    return read16(address + quint32(length) - 2);
}
