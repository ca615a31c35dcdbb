#pragma once

#include <QtGlobal>

// Vendor and product id of a USB device as a notification names them.
struct UsbIds
{
    bool valid = false;
    double vid = 0;
    double pid = 0;
};
