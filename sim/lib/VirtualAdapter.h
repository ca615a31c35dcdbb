#pragma once

#include <QByteArray>
#include <QList>

// One simulated adapter as the USB bus sees it: its identity and how it answers reports.
class VirtualAdapter
{
public:
    virtual ~VirtualAdapter() = default;

    virtual quint16 vendorId() const = 0;
    virtual quint16 productId() const = 0;
    // The HID interface number a Linux host would report for it (0 for a single-interface device).
    virtual int interfaceNumber() const { return 0; }
    // How many HID interfaces the device has; 1 for a device that is not composite.
    virtual int interfaceCount() const { return 1; }

    // Takes one output report as the host wrote it (byte 0 is the report id, normally 65 bytes)
    // and returns the input reports the device sends in answer, each without a report id
    // (normally one 64-byte report, none for a command that has no reply).
    virtual QList<QByteArray> handleOutputReport(const QByteArray &report) = 0;
};
