/*
 * Drives adapter selection on the controller. enter, deviceConnectedChanged and back create a
 * device through DeviceFactory and try to connect it; on success it becomes the controller's
 * current device and index, while a replaced or failed object is detached and retired.
 * connectDevice sets m_selecting around tryConnected. Any selection request that arrives then is
 * queued by deferDuringSelection and replayed by runDeferredSelections once the outer selection
 * ends. The Hooks let the controller react to wrong settings, to an opening attempt and to a
 * failed Enter.
 */
#include "DeviceSelection.h"

#include "BaseDevice.h"
#include "DeviceFactory.h"
#include "FirmwareManage.h"

#include <QDebug>
#include <QMetaEnum>

DeviceSelection::DeviceSelection(FirmwareManage &controller, DeviceFactory &devices, Hooks hooks)
    : m_controller(controller)
    , m_devices(devices)
    , m_hooks(std::move(hooks))
{
}

void DeviceSelection::retireCurrent()
{
    BaseDevice *device = m_controller.currentDevice();
    if (!device)
        return;
    // The controller forgets the device before it is retired, so no reader picks up an object that
    // retire may delete at once.
    m_controller.set_currentDevice(nullptr);
    discard(device);
}

void DeviceSelection::discard(BaseDevice *device)
{
    if (!device)
        return;
    // Deleted at once, or when the last task that uses it lets go. No longer a child, so the
    // controller's own end cannot delete it under a task still running.
    device->setParent(nullptr);
    device->retire();
}

bool DeviceSelection::currentBusy() const
{
    // Opening another adapter would close the channel under a running transfer.
    BaseDevice *device = m_controller.currentDevice();
    return device && device->activityCount() > 0;
}

void DeviceSelection::clearLocalFirmware()
{
    m_controller.set_isLocalFirmware(false);
    m_controller.set_localFirmwareVersion(QString());
    m_controller.set_localFirmwarePath(QString());
}

bool DeviceSelection::deferDuringSelection(std::function<void()> request, bool opensDevice)
{
    if (!m_selecting)
        return false;
    // A request that opens a device overrides whatever was held. For example, Back followed by
    // Enter(2) during one opening leaves only Enter(2).
    if (opensDevice)
        m_deferredSelections.clear();
    m_deferredSelections.push_back(std::move(request));
    return true;
}

bool DeviceSelection::connectDevice(BaseDevice *device)
{
    if (!device)
        return false;
    // tryConnected may run a nested event loop; while the flag is set, requests that arrive there
    // are deferred.
    m_selecting = true;
    const bool connected = device->tryConnected();
    m_selecting = false;
    return connected;
}

void DeviceSelection::runDeferredSelections()
{
    // Only the outermost call replays; a replayed request that defers others leaves them here.
    if (m_selecting || m_replayingSelections)
        return;
    m_replayingSelections = true;
    while (!m_deferredSelections.empty()) {
        // Moved out before popping so the request stays alive while it pushes further requests
        // onto the deque.
        const std::function<void()> request = std::move(m_deferredSelections.front());
        m_deferredSelections.pop_front();
        request();
    }
    m_replayingSelections = false;
}

void DeviceSelection::enter(int index)
{
    if (deferDuringSelection([this, index] { enter(index); }, true))
        return;
    if (index < FirmwareManage::Device_K3 || index > FirmwareManage::Device_T8) {
        qWarning() << "FirmwareManage::tryCurrentDeviceIndex ignored index" << index;
        return;
    }
    if (currentBusy()) {
        qWarning() << "FirmwareManage::tryCurrentDeviceIndex ignored: the connected adapter is busy";
        return;
    }
    if (!m_controller.checkConfigs()) {
        m_hooks.stayBusy();
        return;
    }
    m_controller.set_isLocalFirmware(false);
    m_controller.set_localFirmwareVersion(QString());
    if (m_controller.currentDevice()) {
        retireCurrent();
        m_controller.set_currentDeviceIndex(FirmwareManage::Device_Unknow);
        clearLocalFirmware();
    }

    // index, already range-checked, goes straight to the factory; a nullptr result fails
    // connectDevice and takes the notConnected branch, where discard ignores it.
    BaseDevice *device = m_devices.create(index, &m_controller);
    m_hooks.connecting();
    if (connectDevice(device)) {
        m_controller.set_currentDevice(device);
        m_controller.set_currentDeviceIndex(index);
        m_controller.syncFirmwareInformation();
    } else {
        m_hooks.notConnected();
        discard(device);
    }
    runDeferredSelections();
}

void DeviceSelection::deviceConnectedChanged(bool connected, double vid, double pid)
{
    qDebug() << "FirmwareManage Device connectedChanged" << connected << vid << pid;
    // Only the K3 vendor and product ids are recognised; any other adapter is treated as unknown.
    const bool k3 = vid == double(BaseDevice::Quorvex_VID) && pid == double(BaseDevice::Quorvex_PID_K3);
    const FirmwareManage::Device kind = k3 ? FirmwareManage::Device_K3 : FirmwareManage::Device_Unknow;
    if (deferDuringSelection([this, connected, vid, pid] { deviceConnectedChanged(connected, vid, pid); },
                             connected && kind != FirmwareManage::Device_Unknow))
        return;
    if (!m_controller.checkConfigs()) {
        m_hooks.stayBusy();
        return;
    }
    // Cleared on every notification that passes the settings check, including arrivals of unknown
    // adapters that are then ignored.
    clearLocalFirmware();

    if (connected) {
        qDebug() << "FirmwareManage Device ..."
                 << QMetaEnum::fromType<FirmwareManage::Device>().valueToKey(kind);
        if (kind == FirmwareManage::Device_Unknow)
            return;
        if (currentBusy()) {
            qWarning() << "FirmwareManage Device arrival ignored: the connected adapter is busy";
            return;
        }
        retireCurrent();
        BaseDevice *device = m_devices.create(kind, &m_controller);
        if (connectDevice(device)) {
            m_controller.set_currentDevice(device);
            m_controller.set_currentDeviceIndex(kind);
        } else {
            discard(device);
        }
        // Called whether or not the connect succeeded, unlike enter, which syncs only on success.
        m_controller.syncFirmwareInformation();
        runDeferredSelections();
        return;
    }
    // Removal acts only on the selected kind; for example, a K3 removal while M5 is selected is
    // ignored.
    if (kind != m_controller.currentDeviceIndex())
        return;
    qDebug() << "FirmwareManage Device unconnected !";
    m_controller.set_isLocalFirmware(false);
    m_controller.set_localFirmwareVersion(QString());
    m_controller.set_currentDeviceIndex(FirmwareManage::Device_Unknow);
    retireCurrent();
}

void DeviceSelection::back()
{
    if (deferDuringSelection([this] { back(); }, false))
        return;
    if (m_controller.currentDeviceIndex() == FirmwareManage::Device_Unknow)
        return;
    m_controller.set_currentDeviceIndex(FirmwareManage::Device_Unknow);
    retireCurrent();
}
