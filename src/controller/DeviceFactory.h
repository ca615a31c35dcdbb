#pragma once

class BaseDevice;
class QObject;

// Creates the device object of a controller device number (1 K3, 2 M5, 3 T8), or nullptr
// when the program has no class for that model.
class DeviceFactory
{
public:
    virtual ~DeviceFactory() = default;
    virtual BaseDevice *create(int device, QObject *parent) const;
};
