#pragma once

#include "HidTransport.h"
#include "SimulatorLinkProtocol.h"

#include <QByteArray>
#include <QQueue>
#include <QString>
#include <mutex>

// HID traffic to a running adapter simulator (see SimulatorLinkProtocol) over a plain blocking
// Unix-domain socket, so any thread may use it; calls are serialised by an internal lock.
class SimulatorLinkTransport : public HidTransport
{
public:
    explicit SimulatorLinkTransport(const QString &simulatorName);
    ~SimulatorLinkTransport() override;

    bool open(quint16 vendorId, quint16 productId, int interfaceNumber) override;
    bool isOpen() const override;
    void close() override;
    int read(QByteArray &data, int length, int timeoutMs) override;
    int write(const QByteArray &data, int length) override;

    // Bound on waiting for the simulator's answer to open, close and write.
    static constexpr int AnswerTimeoutMs = 5000;

private:
    bool connectLocked();
    void disconnectLocked();
    bool sendLocked(char type, const QByteArray &payload);
    // Reads frames until one of type `wanted` arrives (Input and Gone frames are filed on the
    // way); false on time-out or a broken link.
    bool awaitLocked(char wanted, int timeoutMs, QByteArray *payload);
    // Receives whatever arrives within timeoutMs and files it; false when the link broke.
    bool pumpLocked(int timeoutMs);
    void fileFrame(const SimulatorLinkProtocol::Frame &frame);

    const QString m_path;
    mutable std::mutex m_mutex;
    int m_fd = -1;
    QByteArray m_buffer;
    QQueue<QByteArray> m_inputs;
    QQueue<SimulatorLinkProtocol::Frame> m_answers;
    bool m_open = false;
    bool m_gone = false;
};
