#pragma once

#include "DeviceNotifier.h"
#include "UsbIds.h"

#include <QString>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Linux: a udev monitor on USB devices, read on the GUI thread through a socket notifier.
class UdevDeviceNotifier : public DeviceNotifier
{
    Q_OBJECT
public:
    explicit UdevDeviceNotifier(QObject *parent = nullptr);
    ~UdevDeviceNotifier() override;

    bool start(quintptr window) override;

    // Ids from a udev PRODUCT property, "vid/pid/bcd" in hexadecimal without leading zeros
    // (e.g. "e3a/b373/100"); invalid when the text does not have that form.
    static UsbIds parseProduct(const QString &product);

    // One uevent of a USB device: "add" and "remove" become deviceChanged; other actions
    // ("bind", "unbind", "change") and events without a usable PRODUCT are ignored.
    void handleUevent(const QString &action, const QString &product);

private:
    void onReadable();

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_socketNotifier = nullptr;
};
