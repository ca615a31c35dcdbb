#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>

class BridgeUSB;
class FlashImage;
class ReportFrame;

// The transfer procedures the adapters' bootloaders share over the HID channel, in the report
// layout of the given frame: command-and-reply exchanges, chunked flash reads and chunked writes
// with read-back verification. Each exchange goes through the bridge as one uninterrupted write
// and read with a bounded wait for the reply. Progress of reads and writes goes to the progress
// callback and ends at 0.0. Erasing differs per model and lives in the subclasses.
class FlashTransfer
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
    static constexpr quint32 ReadCode = 0x56;
    static constexpr quint32 WriteCode = 0x57;
    static constexpr quint32 DataReplyCode = 0x58;

    FlashTransfer(const ReportFrame &frame, std::function<void(double)> progress, BridgeUSB *bridge);
    virtual ~FlashTransfer() = default;

    // Text put before the report exchange's warnings; models log under their own name.
    void setLogPrefix(const QString &prefix) { m_logPrefix = prefix; }
    const ReportFrame &frame() const { return m_frame; }

    // One request and its 65-byte reply (zero-filled when shorter); empty when either failed.
    QByteArray exchange(const QByteArray &request, int timeoutMs = -1) const;
    // A request that has no reply.
    bool send(const QByteArray &request) const;

    // Reads length bytes from address in pieces of at most the frame's data size, reporting progress.
    Result read(quint32 address, int length, char *destination) const;
    // Writes the plan's pieces in order, each chunk verified by its echo; stops at the first failure.
    Result write(const FlashImage &image) const;
    // The same with the pieces in the given order (indexes into the plan); progress counts all of them.
    Result write(const FlashImage &image, const QVector<int> &order) const;

    // Bound on the wait for an erase reply: the normal bound plus half of it per sector
    // (erasing a 128 KiB sector takes a real adapter one to two seconds).
    int eraseTimeout(int sectorCount) const;

protected:
    BridgeUSB *bridge() const;
    void progress(double value) const;

private:
    const ReportFrame &m_frame;
    std::function<void(double)> m_progress;
    BridgeUSB *m_bridge;
    QString m_logPrefix;
};
