#pragma once

#include "BridgeUSB.h"
#include "DeviceSignalLog.h"
#include "SignalTexts.h"
#include "SimulatedHidTransport.h"
#include "VirtualBus.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A simulated bootloader of one adapter model and the transport to its virtual bus, reached by
// a device object of that model through the real bridge, with a temporary folder for firmware
// files. The subclass puts the adapter on the bus and makes the first device object.
template <class BootloaderType, class DeviceType>
class FlashAdapterRig : public DeviceSignalLog
{
public:
    using Bootloader = BootloaderType;
    using Device = DeviceType;

    FlashAdapterRig(const typename Bootloader::Profile &profile, int replyTimeoutMs)
        : profile(profile),
          adapter(std::make_shared<Bootloader>(profile)),
          transport(std::make_shared<SimulatedHidTransport>(&bus))
    {
        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setReplyTimeout(replyTimeoutMs);
        BridgeUSB::instance()->setRetryDelay(10);
    }

    ~FlashAdapterRig()
    {
        retireDevice();
        BridgeUSB::instance()->setTransport(nullptr);
        BridgeUSB::instance()->setReplyTimeout(BridgeUSB::DefaultReplyTimeoutMs);
    }

    // A fresh device object watched by the rig (the previous one is retired).
    Device *newDevice()
    {
        retireDevice();
        device = new Device;
        watch(device);
        return device;
    }

    // Connects and reads the information, then forgets what the connection did.
    bool connect()
    {
        const bool ok = device->tryConnected();
        adapter->clearHistory();
        clearSpies();
        return ok;
    }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(workDir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // The texts the device shows for source texts, in the installed translation.
    static QStringList tr(const QStringList &sources)
    {
        return SignalTexts::translated(Device::staticMetaObject.className(), sources);
    }

    int commands(quint32 code) const { return adapter->commandLog().count(code); }

    const typename Bootloader::Profile profile;
    QTemporaryDir workDir;
    VirtualBus bus;
    std::shared_ptr<Bootloader> adapter;
    std::shared_ptr<SimulatedHidTransport> transport;
    Device *device = nullptr;

private:
    void retireDevice()
    {
        if (!device)
            return;
        unwatch();
        device->retire();
        device = nullptr;
    }
};
