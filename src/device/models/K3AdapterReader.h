#pragma once

#include <QByteArray>
#include <QtGlobal>

class K3FlashTransfer;

// The reads that find out what a K3 adapter holds: the information sector, the run status and
// the 16-bit marks at the ends of records and firmware.
class K3AdapterReader
{
public:
    explicit K3AdapterReader(const K3FlashTransfer &transfer);

    // The information sector in 52-byte pieces, without progress; false when a reply is
    // missing or does not answer its request (info is then untouched).
    bool readInformationSector(QByteArray *info) const;
    // The run status bytes; four zero bytes when the reply is wrong.
    QByteArray runStatus() const;
    // length bytes at address (with progress); false when the read failed.
    bool read(quint32 address, int length, QByteArray *bytes) const;
    // The 16-bit value at address; 0 when it cannot be read.
    quint16 read16(quint32 address) const;
    // The end mark of the record at address: its last two bytes, found through its length
    // field; 0 when the length is below 2 or above maxLength.
    quint16 recordEndMark(quint32 address, int maxLength) const;

private:
    const K3FlashTransfer &m_transfer;
};
