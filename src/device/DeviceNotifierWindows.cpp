// Windows device notifications: RegisterDeviceNotificationW on the main window for the USB
// device and disk interface classes, and WM_DEVICECHANGE read through the bridge's native event
// filter. Built only on Windows (the Linux build leaves out files ending in Windows.cpp).
#include "DeviceInterfaceName.h"
#include "DeviceNotifier.h"

#include <QDebug>
#include <QString>

#include <windows.h>
#include <dbt.h>

namespace {

const GUID UsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
const GUID DiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

class WindowsDeviceNotifier : public DeviceNotifier
{
public:
    using DeviceNotifier::DeviceNotifier;

    // Registers each of the two interface classes and keeps trying the second when the first
    // fails; the result is false if either registration failed.
    bool start(quintptr window) override
    {
        bool all = true;
        for (const GUID &interfaceClass : {UsbDeviceInterface, DiskInterface}) {
            // Zero-initialised, so every field not set below is 0, as the registration call
            // expects.
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof(filter);
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_reserved = 0;
            filter.dbcc_classguid = interfaceClass;
            // The handles live as long as the window; they are not kept.
            if (!RegisterDeviceNotificationW(reinterpret_cast<HWND>(window), &filter,
                                             DEVICE_NOTIFY_WINDOW_HANDLE)) {
                qWarning() << "registerDevice fail!";
                all = false;
            }
        }
        return all;
    }

    void handleNativeEvent(const QByteArray &eventType, void *message) override
    {
        Q_UNUSED(eventType);
        const MSG *msg = static_cast<const MSG *>(message);
        // Some WM_DEVICECHANGE messages carry no broadcast header, so a null lParam must be
        // skipped before it is read.
        if (!msg || msg->message != WM_DEVICECHANGE || !msg->lParam)
            return;
        const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(msg->lParam);
        if (msg->wParam == DBT_DEVICEARRIVAL) {
            // Volume arrivals are only logged; only device-interface records reach report(),
            // because only they carry a parsable name.
            if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
                const auto *volume = reinterpret_cast<const DEV_BROADCAST_VOLUME *>(header);
                if (volume->dbcv_flags == 0)
                    qDebug() << "upan";
                else if (volume->dbcv_flags == DBTF_MEDIA)
                    qDebug() << "CD_Arrived.";
            } else if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
                report(true, interfaceName(header));
            }
        } else if (msg->wParam == DBT_DEVICEREMOVECOMPLETE && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            const QString name = interfaceName(header);
            qDebug() << "---" << name << name.size();
            report(false, name);
        }
    }

private:
    // The cast is valid only for a DBT_DEVTYP_DEVICEINTERFACE header, which both callers check
    // first.
    static QString interfaceName(const DEV_BROADCAST_HDR *header)
    {
        const auto *record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(header);
        return QString::fromWCharArray(record->dbcc_name);
    }

    void report(bool connected, const QString &name)
    {
        if (name.isEmpty())
            return;
        // Names without the expected '#' and '&' fields come back invalid and produce no signal.
        const UsbIds ids = DeviceInterfaceName::parse(name);
        if (ids.valid)
            emit deviceChanged(connected, ids.vid, ids.pid);
    }
};

} // namespace

DeviceNotifier *DeviceNotifier::createPlatformNotifier(QObject *parent)
{
    return new WindowsDeviceNotifier(parent);
}
