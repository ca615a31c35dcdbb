#pragma once

#include <deque>
#include <functional>

class BaseDevice;
class DeviceFactory;
class FirmwareManage;

// The controller's choice of adapter, on the GUI thread: Enter, Back, and the arrival and
// removal notifications. It creates, connects and retires the device objects and keeps the
// controller's current device and index.
//
// Opening an adapter may wait in a nested event loop, where another of these requests can
// arrive. Such a request is held and run after the selection in progress; one that opens a
// device drops the requests held before it, which it overrides.
class DeviceSelection
{
public:
    // What the controller does at points of a selection.
    struct Hooks
    {
        std::function<void()> stayBusy;     // its settings were found wrong
        std::function<void()> connecting;   // Enter starts to open an adapter
        std::function<void()> notConnected; // Enter found no adapter to open
    };

    DeviceSelection(FirmwareManage &controller, DeviceFactory &devices, Hooks hooks);

    void enter(int index);
    void deviceConnectedChanged(bool connected, double vid, double pid);
    void back();
    // Clears the current device and hands it over for deletion.
    void retireCurrent();

private:
    // True while a task still uses the current device object.
    bool currentBusy() const;
    // Hands a device object that is no longer used over for deletion.
    void discard(BaseDevice *device);
    void clearLocalFirmware();
    // Holds request (true returned) while a selection is in progress.
    bool deferDuringSelection(std::function<void()> request, bool opensDevice);
    bool connectDevice(BaseDevice *device);
    void runDeferredSelections();

    FirmwareManage &m_controller;
    DeviceFactory &m_devices;
    Hooks m_hooks;
    bool m_selecting = false;
    bool m_replayingSelections = false;
    std::deque<std::function<void()>> m_deferredSelections;
};
