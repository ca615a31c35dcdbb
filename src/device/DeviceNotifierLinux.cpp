/*
 * Linux factory for the platform notifier: returns a udev-based notifier owned by parent.
 */
#include "DeviceNotifier.h"

#include "UdevDeviceNotifier.h"

DeviceNotifier *DeviceNotifier::createPlatformNotifier(QObject *parent)
{
    return new UdevDeviceNotifier(parent);
}
