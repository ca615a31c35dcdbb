#pragma once

#include <QByteArray>
#include <QObject>

// Source of USB device arrival and removal events, one implementation per platform (and one
// for the simulator link). Lives on the GUI thread and emits there.
class DeviceNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts watching. window is the native top-level window for platforms that deliver
    // notifications to a window; others ignore it. Returns false when watching failed.
    virtual bool start(quintptr window) = 0;

    // Native messages the application receives (Windows: WM_DEVICECHANGE); default: none.
    virtual void handleNativeEvent(const QByteArray &eventType, void *message);

    // The notifier of the platform this build runs on; defined in one file per platform.
    static DeviceNotifier *createPlatformNotifier(QObject *parent);

signals:
    void deviceChanged(bool connected, double vid, double pid);
};
