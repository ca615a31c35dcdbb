#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class BridgeUSB;
class FlashImage;

// The K3 transfer procedures over the HID channel: command-and-reply exchanges, chunked flash
// reads, sector erase and chunked writes with read-back verification. Each exchange goes through
// the bridge as one uninterrupted write and read with a bounded wait for the reply. Progress of
// reads and writes goes to the progress callback and ends at 0.0.
class K3FlashTransfer
{
public:
    enum Result {
        Ok,
        EraseNotConfirmed, // erase reply missing or not 0x59
        SendFailed,        // a report could not be sent
        ReplyMissing,      // no reply within the bound
        ReplyMismatch,     // reply with a wrong code, address, length or report id
        VerifyFailed       // read-back differs from what was written
    };

    explicit K3FlashTransfer(std::function<void(double)> progress = nullptr, BridgeUSB *bridge = nullptr);

    // Text put before the report exchange's warnings ("K3Device " unless set); other models
    // speaking the same protocol log under their own name.
    void setLogPrefix(const QString &prefix) { m_logPrefix = prefix; }

    // One request and its 65-byte reply (zero-filled when shorter); empty when either failed.
    QByteArray exchange(const QByteArray &request, int timeoutMs = -1) const;
    // A request that has no reply.
    bool send(const QByteArray &request) const;

    // Reads length bytes from address in pieces of at most 52 bytes, reporting progress.
    Result read(quint32 address, int length, char *destination) const;
    Result erase(const FlashImage &image) const;
    Result write(const FlashImage &image) const;

    // Bound on the wait for an erase reply: the normal bound plus half of it per sector
    // (erasing a 128 KiB sector takes a real adapter one to two seconds).
    int eraseTimeout(int sectorCount) const;

private:
    BridgeUSB *bridge() const;
    void progress(double value) const;

    std::function<void(double)> m_progress;
    BridgeUSB *m_bridge;
    QString m_logPrefix = QStringLiteral("K3Device ");
};
