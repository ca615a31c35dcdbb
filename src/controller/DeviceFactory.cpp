#include "DeviceFactory.h"

#include "K3Device.h"

BaseDevice *DeviceFactory::create(int device, QObject *parent) const
{
    switch (device) {
    case 1:
        return new K3Device(parent);
    default:
        // There is no M5 or T8 model class yet; such an adapter reports as not connected.
        return nullptr;
    }
}
