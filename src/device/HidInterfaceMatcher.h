#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// One HID interface as an enumeration reports it.
struct HidInterfaceInfo
{
    QByteArray path;
    quint16 vendorId = 0;
    quint16 productId = 0;
    int interfaceNumber = -1;
};

// Picks the HID interface to open from an enumeration.
class HidInterfaceMatcher
{
public:
    // Index of the first interface of vendor/product with the given interface number, or -1.
    // Interface number -1 means "the device's one HID interface": it matches a device that
    // has a single HID interface whatever number the platform reports for it (-1 on Windows,
    // the real number, usually 0, on Linux), and nothing on a composite device.
    static int select(const QVector<HidInterfaceInfo> &interfaces, quint16 vendorId, quint16 productId,
                      int interfaceNumber);
};
