#pragma once

#include "BridgeUSB.h"
#include "DeviceSignalLog.h"
#include "LogCapture.h"
#include "M5Bootloader.h"
#include "M5Device.h"
#include "M5TestFile.h"
#include "SignalTexts.h"
#include "SimulatedHidTransport.h"
#include "VirtualBus.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

// One simulated M5 adapter on a virtual bus, reached by an M5Device through the real bridge,
// with a temporary folder for firmware files.
class M5TestRig : public DeviceSignalLog
{
public:
    explicit M5TestRig(const M5Bootloader::Profile &profile = M5Bootloader::Profile(), int replyTimeoutMs = 400)
        : adapter(std::make_shared<M5Bootloader>(profile)),
          transport(std::make_shared<SimulatedHidTransport>(&bus))
    {
        adapterId = bus.plug(adapter);
        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setReplyTimeout(replyTimeoutMs);
        BridgeUSB::instance()->setRetryDelay(10);
        device = new M5Device;
        watch(device);
    }

    ~M5TestRig()
    {
        unwatch();
        device->retire();
        BridgeUSB::instance()->setTransport(nullptr);
        BridgeUSB::instance()->setReplyTimeout(BridgeUSB::DefaultReplyTimeoutMs);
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

    // The text an M5Device shows for a source text, in the installed translation.
    static QString tr(const char *source) { return QCoreApplication::translate("M5Device", source); }
    static QStringList tr(const QStringList &sources) { return SignalTexts::translated("M5Device", sources); }

    int commands(quint32 code) const { return adapter->commandLog().count(code); }

    QTemporaryDir workDir;
    VirtualBus bus;
    std::shared_ptr<M5Bootloader> adapter;
    std::shared_ptr<SimulatedHidTransport> transport;
    quint64 adapterId = 0;
    M5Device *device = nullptr;
};
