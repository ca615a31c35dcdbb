#pragma once

#include "VirtualAdapter.h"

#include <QByteArray>
#include <QList>
#include <mutex>

// The bootloader core the Quorvex adapters share, as the host sees it over HID: 65-byte
// command reports (report id, command, address, length, 52-byte payload; little-endian) that
// erase sectors (0x55, answered 0x59), read flash (0x56) and write flash (0x57) in pieces of at
// most 52 bytes, both answered 0x58 with the bytes now stored. The flash is the microcontroller's
// 1 MiB in twelve sectors (four of 16 KiB, one of 64 KiB, seven of 128 KiB) and behaves like NOR
// flash: erased bytes read 0xFF and a write can only clear bits, so writing over unerased data
// shows up in the read-back. Sector 0, the bootloader itself, is never erased or written.
// Commands a model does not know are answered with Nak. All state is guarded; any thread may
// drive it.
class FlashBootloader : public VirtualAdapter
{
public:
    static constexpr quint32 FlashBase = 0x08000000;
    static constexpr int FlashSize = 0x100000;
    static constexpr int SectorCount = 12;
    static constexpr int MaxPayload = 52;
    static constexpr quint32 Nak = 0x4E;

    enum Fault {
        EraseRefused,     // erase commands change nothing and answer Nak
        ReadBackDiffers,  // a write stores one byte wrong, and the read-back shows it
        WrongHeader       // replies name another address (data replies) or Nak (the others)
    };

    FlashBootloader();

    QList<QByteArray> handleOutputReport(const QByteArray &report) override;

    static quint32 sectorAddress(int sector);
    static int sectorSize(int sector);

    // Direct access for tests, bypassing the NOR rule.
    QByteArray flash(quint32 address, int length) const;
    QByteArray dump() const;
    void setFlash(quint32 address, const QByteArray &bytes);
    void eraseAll();

    // The fault hits matching commands after the first skip of them were served normally, and
    // stays until cleared.
    void setFault(Fault fault, int skip = 0);
    void clearFault(Fault fault);
    void clearFaults();

    // What the host did: erase commands (their sector lists) and command codes, in order.
    QList<QByteArray> eraseHistory() const;
    int commandCount() const;
    QList<quint32> commandLog() const;
    virtual void clearHistory();

protected:
    // One command as the model's report layout carries it.
    struct Command
    {
        quint32 code = 0;
        quint32 address = 0;
        quint32 length = 0;
        QByteArray payload;
    };

    // The report layout, K3's unless a model has its own: parses a request and encodes a reply.
    virtual Command parse(const QByteArray &report) const;
    virtual QByteArray encode(quint32 command, quint32 address, quint32 length, const QByteArray &payload) const;
    // Largest read or write one command may carry.
    virtual int maxPayload() const { return MaxPayload; }
    // Called with the state lock held. Erases what an erase command names; false (nothing
    // erased) when it names something the bootloader refuses to erase.
    virtual bool eraseLocked(quint32 length, const QByteArray &payload);
    // Whether the host may write there (the bootloader protects its own code).
    virtual bool writable(quint32 address, quint32 length) const;
    // The reply as the wrong-header fault spoils it: data replies name another address, the
    // others answer Nak.
    virtual void spoilHeader(QByteArray &reply) const;

    // Called with the state lock held. A command other than erase, read and write: true when
    // the model knows it, with its replies (none for a command that has no reply).
    virtual bool handleCommand(quint32 command, quint32 address, quint32 length, const QByteArray &payload,
                               QList<QByteArray> *replies);
    // Called with the state lock held. Memory outside the flash that reads answer from (for
    // instance a factory-programmed identifier); false when the range is not readable there.
    virtual bool readOther(quint32 address, quint32 length, QByteArray *bytes) const;

    // A reply in the K3 layout.
    static QByteArray reply(quint32 command, quint32 address, quint32 length, const QByteArray &payload);
    static bool inFlash(quint32 address, quint32 length);
    // Flash access with the state lock held.
    void putLocked(quint32 address, const QByteArray &bytes);
    void eraseRangeLocked(quint32 address, quint32 length);
    void fillLocked(quint8 value);

    mutable std::mutex m_mutex;

private:
    struct FaultState
    {
        bool armed = false;
        int skip = 0;
    };

    bool faultHits(Fault fault);
    QByteArray erase(quint32 length, const QByteArray &payload);
    QByteArray read(quint32 address, quint32 length);
    QByteArray write(quint32 address, quint32 length, const QByteArray &payload);

    QByteArray m_flash;
    FaultState m_faults[3];
    QList<QByteArray> m_erases;
    QList<quint32> m_commands;
};
