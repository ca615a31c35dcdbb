#pragma once

#include "BridgeUSB.h"
#include "DeviceSignalLog.h"
#include "M5TestFile.h"
#include "SimulatedHidTransport.h"
#include "T8Application.h"
#include "T8Bootloader.h"
#include "T8Device.h"
#include "VirtualBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// One simulated T8 adapter on a virtual bus, reached by a T8Device through the real bridge,
// with a temporary folder for firmware files. The adapter starts in upgrade mode or in normal
// operation (then it restarts into upgrade mode when told to).
class T8TestRig : public DeviceSignalLog
{
public:
    enum Start { Upgrade, NormalOperation, Absent };

    explicit T8TestRig(const T8Bootloader::Profile &profile = T8Bootloader::Profile(), Start start = Upgrade,
                       int replyTimeoutMs = 400)
        : adapter(std::make_shared<T8Bootloader>(profile)),
          transport(std::make_shared<SimulatedHidTransport>(&bus))
    {
        if (start == NormalOperation) {
            application = std::make_shared<T8Application>(&bus, adapter, 50);
            bus.plug(application);
        } else if (start == Upgrade) {
            bus.plug(adapter);
        }
        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setReplyTimeout(replyTimeoutMs);
        BridgeUSB::instance()->setRetryDelay(10);
        device = newDevice();
    }

    ~T8TestRig()
    {
        unwatch();
        device->retire();
        BridgeUSB::instance()->setTransport(nullptr);
        BridgeUSB::instance()->setReplyTimeout(BridgeUSB::DefaultReplyTimeoutMs);
    }

    // A fresh device object watched by the rig (the previous one is retired).
    T8Device *newDevice()
    {
        if (device) {
            unwatch();
            device->retire();
        }
        device = new T8Device;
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

    // The bus id the bootloader is plugged under, 0 when it is not on the bus.
    quint64 bootloaderId() const
    {
        for (quint64 id : bus.ids()) {
            if (bus.adapter(id) == adapter)
                return id;
        }
        return 0;
    }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(workDir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // An encrypted T8 firmware file.
    static QByteArray firmware(const QString &version, const QByteArray &app)
    {
        return M5TestFile::encrypt(M5TestFile::plainText("Quorvex_T8", version, app));
    }

    // The texts a T8Device shows for source texts, in the installed translation.
    static QStringList tr(const QStringList &sources) { return SignalTexts::translated("T8Device", sources); }

    int commands(quint32 code) const { return adapter->commandLog().count(code); }

    QTemporaryDir workDir;
    VirtualBus bus;
    std::shared_ptr<T8Bootloader> adapter;
    std::shared_ptr<T8Application> application;
    std::shared_ptr<SimulatedHidTransport> transport;
    T8Device *device = nullptr;
};
