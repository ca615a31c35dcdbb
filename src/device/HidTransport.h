#pragma once

#include <QByteArray>
#include <QtGlobal>

// The last hop to an adapter: one open HID interface at a time. QHidDevice is the hidapi
// implementation; the simulator provides others. Callers serialise access (BridgeUSB does).
class HidTransport
{
public:
    virtual ~HidTransport() = default;

    // Opens the first HID interface matching vendor, product and interface number, closing any
    // open one first. Interface number -1 means the device's single HID interface.
    virtual bool open(quint16 vendorId, quint16 productId, int interfaceNumber) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Reads one input report into data (resized to the count read); timeout in ms, -1 waits
    // without limit. Returns the count, 0 on time-out, -1 on error.
    virtual int read(QByteArray &data, int length, int timeoutMs) = 0;
    // Writes length bytes of data (-1: all of it), data[0] being the report id. Returns the
    // count written or -1.
    virtual int write(const QByteArray &data, int length) = 0;
};
