#pragma once

#include <QtGlobal>

class BridgeUSB;
class FlashTransfer;

// Finds a T8 and opens it in upgrade mode. An adapter in normal operation (opened at HID
// interface 0) is told to restart in upgrade mode and is opened again under an upgrade-mode
// product id after a pause. Every wait is bounded: the pause and the bridge's own retry per open.
class T8Connector
{
public:
    static constexpr quint16 VendorId = 0x0E3A;
    static constexpr quint16 ApplicationProductId = 0xB274;
    static constexpr quint16 BootV1ProductId = 0xB270;
    static constexpr quint16 BootProductId = 0xB275;
    static constexpr int RestartPauseMs = 800;

    explicit T8Connector(const FlashTransfer &transfer, BridgeUSB *bridge = nullptr);

    // The upgrade-mode product id the channel is open under, or 0 when no T8 was opened.
    quint16 connect() const;

private:
    quint16 openUpgradeMode() const;
    void restartInUpgradeMode() const;

    const FlashTransfer &m_transfer;
    BridgeUSB *m_bridge;
};
