/*
 * Watches udev events for USB devices and turns add and remove events that carry a parseable
 * PRODUCT into deviceChanged signals. start creates the udev context and a monitor filtered to
 * usb/usb_device. It then puts a socket notifier on the monitor's descriptor, so onReadable runs
 * on the owner's event loop. onReadable receives one device, copies its action and PRODUCT and
 * passes them to handleUevent, which can also be called directly with text.
 */
#include "UdevDeviceNotifier.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QStringList>
#include <libudev.h>

UdevDeviceNotifier::UdevDeviceNotifier(QObject *parent) : DeviceNotifier(parent) {}

UdevDeviceNotifier::~UdevDeviceNotifier()
{
    // The notifier is deleted first because it watches the monitor's descriptor.
    delete m_socketNotifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool UdevDeviceNotifier::start(quintptr window)
{
    Q_UNUSED(window);
    // A second start does nothing, so no second monitor is created.
    if (m_monitor)
        return true;
    m_udev = udev_new();
    if (!m_udev) {
        qWarning() << "registerDevice fail! (udev unavailable)";
        return false;
    }
    // The "udev" source delivers events after the udev rules have been processed, instead of the
    // raw kernel events.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        qWarning() << "registerDevice fail! (udev monitor unavailable)";
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return false;
    }
    m_socketNotifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_socketNotifier, &QSocketNotifier::activated, this, &UdevDeviceNotifier::onReadable);
    return true;
}

void UdevDeviceNotifier::onReadable()
{
    udev_device *device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    const QString action = QString::fromLatin1(udev_device_get_action(device));
    const QString product = QString::fromLatin1(udev_device_get_property_value(device, "PRODUCT"));
    // The strings are copied before the unref because their pointers belong to the device. A
    // missing property becomes an empty string, which parseProduct rejects.
    udev_device_unref(device);
    handleUevent(action, product);
}

void UdevDeviceNotifier::handleUevent(const QString &action, const QString &product)
{
    const bool added = action == QLatin1String("add");
    // Only add and remove pass; every other action is dropped here.
    if (!added && action != QLatin1String("remove"))
        return;
    const UsbIds ids = parseProduct(product);
    if (!ids.valid)
        return;
    qDebug() << "UdevDeviceNotifier" << action << product;
    emit deviceChanged(added, ids.vid, ids.pid);
}

UsbIds UdevDeviceNotifier::parseProduct(const QString &product)
{
    UsbIds ids;
    // E.g. "e3a/b373/100" splits into e3a, b373 and 100, giving vid 0xe3a and pid 0xb373; the
    // third part is not checked.
    const QStringList parts = product.split('/');
    if (parts.size() != 3)
        return ids;
    bool vidOk = false;
    bool pidOk = false;
    const uint vid = parts.at(0).toUInt(&vidOk, 16);
    const uint pid = parts.at(1).toUInt(&pidOk, 16);
    // Values over 16 bits, such as "1ffff/1/0", do not fit a USB id and are rejected.
    if (!vidOk || !pidOk || vid > 0xFFFF || pid > 0xFFFF)
        return ids;
    ids.valid = true;
    ids.vid = vid;
    ids.pid = pid;
    return ids;
}
