#pragma once

#include "HidTransport.h"

#include <QQueue>
#include <condition_variable>
#include <memory>
#include <mutex>

class VirtualAdapter;
class VirtualBus;

// An in-process HID transport over a VirtualBus, with transport-level faults. Thread-safe.
// The bus must outlive the transport.
class SimulatedHidTransport : public HidTransport
{
public:
    explicit SimulatedHidTransport(VirtualBus *bus);
    ~SimulatedHidTransport() override;

    bool open(quint16 vendorId, quint16 productId, int interfaceNumber) override;
    bool isOpen() const override;
    void close() override;
    int read(QByteArray &data, int length, int timeoutMs) override;
    int write(const QByteArray &data, int length) override;

    // Faults. The next `count` reports written get no reply (-1: none gets one; 0: fault off).
    void setDropReplies(int count);
    // The adapter is unplugged from the bus right after the next `count` reports written have
    // been answered (-1: never).
    void setVanishAfter(int count);
    // Time the adapter takes to answer each report (models ~1 ms per USB report).
    void setReportDelayUs(int microseconds);
    void clearFaults();

    // The open adapter's bus id (0 while closed), and whether it is still plugged.
    quint64 adapterId() const;
    bool adapterPresent() const;
    // Reports written since construction.
    int writeCount() const;

private:
    bool presentLocked() const;

    VirtualBus *m_bus;
    mutable std::mutex m_mutex;
    std::condition_variable m_replyArrived;
    quint64 m_adapterId = 0;
    int m_openedInterface = -1;
    std::shared_ptr<VirtualAdapter> m_adapter;
    QQueue<QByteArray> m_replies;
    int m_dropReplies = 0;
    int m_vanishAfter = -1;
    int m_reportDelayUs = 0;
    int m_writeCount = 0;
};
