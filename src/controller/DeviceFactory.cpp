/*
 * Maps controller device numbers 1, 2 and 3 to new K3, M5 and T8 objects with the given parent;
 * any other number gives nullptr.
 */
#include "DeviceFactory.h"

#include "K3Device.h"
#include "M5Device.h"
#include "T8Device.h"

BaseDevice *DeviceFactory::create(int device, QObject *parent) const
{
    switch (device) {
    case 1:
        return new K3Device(parent);
    case 2:
        return new M5Device(parent);
    case 3:
        return new T8Device(parent);
    default:
        return nullptr;
    }
}
