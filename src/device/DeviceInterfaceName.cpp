/*
 * Extracts hexadecimal vendor and product ids from a device-interface name: the part after the
 * first '#' is split on '&' and each id is read after a fixed-length prefix; mass-storage names
 * use a different field layout.
 */
#include "DeviceInterfaceName.h"

#include <QDebug>
#include <QStringList>

namespace {

double hexValue(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // Text that is not hexadecimal gives 0 while the result is still marked valid.
    return ok ? double(value) : 0.0;
}

} // namespace

UsbIds DeviceInterfaceName::parse(const QString &name)
{
    UsbIds ids;
    const QStringList fields = name.split('#');
    if (fields.size() < 2)
        return ids;
    const QStringList parts = fields.at(1).split('&');

    if (name.contains(QLatin1String("USBSTOR"))) {
        if (parts.size() < 3)
            return ids;
        // Example: "Disk&Ven_0010&Prod_0020" gives parts[1] "Ven_0010", read from index 4 as 16,
        // and parts[2] "Prod_0020", read from index 5 as 32.
        ids.vid = hexValue(parts.at(1).mid(4));
        ids.pid = hexValue(parts.at(2).mid(5));
        qDebug() << "USBSTOR vendor" << parts.at(1) << "product" << parts.at(2)
                 << "revision" << (parts.size() > 3 ? parts.at(3) : QString());
    } else {
        if (parts.size() < 2)
            return ids;
        // Example: "VID_0010&PID_0020" gives 16 and 32.
        ids.vid = hexValue(parts.at(0).mid(4));
        ids.pid = hexValue(parts.at(1).mid(4));
        qDebug() << "USB device" << parts.at(0) << parts.at(1) << "instance"
                 << (fields.size() > 2 ? fields.at(2) : QString());
    }
    ids.valid = true;
    return ids;
}
