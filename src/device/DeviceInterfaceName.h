#pragma once

#include "UsbIds.h"

#include <QString>

// Reads vendor and product id from a Windows device-interface name, e.g.
// "\\?\USB#VID_0E3A&PID_B373#6&1a2b3c&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}" or, for a
// mass-storage disk, "\\?\USBSTOR#Disk&Ven_1234&Prod_ABCD&Rev_1.00#...#{...}".
class DeviceInterfaceName
{
public:
    // Ids read as hexadecimal (text that is not hexadecimal gives 0). A name without the
    // expected "#" and "&" fields gives an invalid result.
    static UsbIds parse(const QString &name);
};
