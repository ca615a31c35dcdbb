#pragma once

#include "BridgeUSB.h"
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
class M5TestRig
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
        errors = std::make_unique<QSignalSpy>(device, &BaseDevice::error);
        messages = std::make_unique<QSignalSpy>(device, &BaseDevice::message);
        busy = std::make_unique<QSignalSpy>(device, &BaseDevice::busyingChanged);
        progress = std::make_unique<QSignalSpy>(device, &BaseDevice::progressChanged);
    }

    ~M5TestRig()
    {
        errors.reset();
        messages.reset();
        busy.reset();
        progress.reset();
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

    void clearSpies()
    {
        errors->clear();
        messages->clear();
        busy->clear();
        progress->clear();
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

    QStringList errorTexts() const { return SignalTexts::of(*errors); }
    QStringList messageTexts() const { return SignalTexts::of(*messages); }
    QList<bool> busyValues() const
    {
        QList<bool> values;
        for (const QList<QVariant> &arguments : *busy)
            values << arguments.value(0).toBool();
        return values;
    }
    QList<double> progressValues() const
    {
        QList<double> values;
        for (const QList<QVariant> &arguments : *progress)
            values << arguments.value(0).toDouble();
        return values;
    }
    int commands(quint32 code) const { return adapter->commandLog().count(code); }

    QTemporaryDir workDir;
    VirtualBus bus;
    std::shared_ptr<M5Bootloader> adapter;
    std::shared_ptr<SimulatedHidTransport> transport;
    quint64 adapterId = 0;
    M5Device *device = nullptr;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> busy;
    std::unique_ptr<QSignalSpy> progress;
};
