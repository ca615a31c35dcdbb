#include "DeviceFactory.h"

#include "K3Device.h"
#include "M5Device.h"

BaseDevice *DeviceFactory::create(int device, QObject *parent) const
{
    switch (device) {
    case 1:
        return new K3Device(parent);
    case 2:
        return new M5Device(parent);
    default:
        // There is no T8 model class yet; such an adapter reports as not connected.
        return nullptr;
    }
}
