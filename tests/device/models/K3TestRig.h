/*
 * Builds one K3 test setup: a simulated K3 bootloader plugged into a virtual bus, a simulated HID
 * transport over that bus installed in the process-wide BridgeUSB, and a K3Device whose error,
 * message and busy signals are caught by spies. The constructor makes the temporary folder the
 * current directory. The destructor puts back the directory, the bridge's transport and its reply
 * timeout. Background work on the global thread pool is awaited before a device is retired, and
 * again after connecting, so results can be read at once.
 */
#pragma once

#include "BridgeUSB.h"
#include "K3Bootloader.h"
#include "K3Device.h"
#include "SignalTexts.h"
#include "SimulatedHidTransport.h"
#include "VirtualBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>
#include <memory>

// One simulated K3 adapter on a virtual bus, reached by a K3Device through the real bridge,
// in a temporary working folder (for configs.ini and files).
class K3TestRig
{
public:
    // The retry delay is fixed at 10 ms, so failing exchanges stay short. Members are built in
    // declaration order, so bus already exists when transport takes its address.
    explicit K3TestRig(const K3Bootloader::Profile &profile = K3Bootloader::Profile(), int replyTimeoutMs = 400)
        : adapter(std::make_shared<K3Bootloader>(profile)),
          transport(std::make_shared<SimulatedHidTransport>(&bus))
    {
        // The old directory is kept so the destructor can return to it. From here on, relative
        // paths resolve inside workDir.
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        // plug() returns the bus id, which is kept so tests can refer to this adapter.
        adapterId = bus.plug(adapter);
        // BridgeUSB is a singleton, so these settings reach every device in the process until the
        // destructor resets them.
        BridgeUSB::instance()->setTransport(transport);
        BridgeUSB::instance()->setReplyTimeout(replyTimeoutMs);
        BridgeUSB::instance()->setRetryDelay(10);
        createDevice();
    }

    // A fresh device object, as the controller makes one when the adapter comes again.
    void createDevice()
    {
        // Waiting on the global pool lets any background job of the old device finish before
        // retire() is called on it.
        if (device) {
            QThreadPool::globalInstance()->waitForDone();
            device->retire();
        }
        device = new K3Device;
        // Assigning new spies destroys the old ones, so the counts start empty and follow only the
        // new device.
        errors = std::make_unique<QSignalSpy>(device, &BaseDevice::error);
        messages = std::make_unique<QSignalSpy>(device, &BaseDevice::message);
        busy = std::make_unique<QSignalSpy>(device, &BaseDevice::busyingChanged);
    }

    // Lets checks made afterwards see only the signals emitted since the call.
    void clearSpies()
    {
        errors->clear();
        messages->clear();
        busy->clear();
    }

    ~K3TestRig()
    {
        // Background jobs finish first, then the spies go, then the device is retired. The bridge
        // is then left with no transport and the default timeout, so the next rig starts from the
        // same state.
        QThreadPool::globalInstance()->waitForDone();
        errors.reset();
        messages.reset();
        busy.reset();
        if (device)
            device->retire();
        BridgeUSB::instance()->setTransport(nullptr);
        BridgeUSB::instance()->setReplyTimeout(BridgeUSB::DefaultReplyTimeoutMs);
        QDir::setCurrent(m_previousDir);
    }

    // Opens the channel and waits for the information read to end.
    bool connect()
    {
        // The result of tryConnected is kept, and the wait makes the information read finish
        // before the caller looks at version or serial.
        const bool ok = device->tryConnected();
        QThreadPool::globalInstance()->waitForDone();
        return ok;
    }

    QString path(const QString &name) const { return workDir.filePath(name); }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    void setConfig(const QString &key, const QVariant &value) const
    {
        // sync() writes the INI file at once, so a device reading configs.ini right after sees the
        // value.
        QSettings settings(path(QStringLiteral("configs.ini")), QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }

    // The text a K3Device shows for a source text, in the installed translation.
    static QString tr(const char *source) { return QCoreApplication::translate("K3Device", source); }
    // Each source is translated in the K3Device context, matching the texts errorTexts() and
    // messageTexts() return.
    static QStringList tr(const QStringList &sources) { return SignalTexts::translated("K3Device", sources); }

    QStringList errorTexts() const { return SignalTexts::of(*errors); }
    QStringList messageTexts() const { return SignalTexts::of(*messages); }

    QByteArray flash(quint32 address, int length) const { return adapter->flash(address, length); }
    // The bytes are read through flash() and decoded little-endian, e.g. bytes 55 AA give 0xAA55.
    quint16 flash16(quint32 address) const { return qFromLittleEndian<quint16>(flash(address, 2).constData()); }
    quint32 flash32(quint32 address) const { return qFromLittleEndian<quint32>(flash(address, 4).constData()); }

    // A firmware file whose bytes follow a pattern of its own.
    static QByteArray firmware(int size, quint8 seed = 7)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + seed) & 0xFF);
        return bytes;
    }

    static K3Bootloader::Profile profile(const QString &version, int bootMode = 0,
                                         const QByteArray &serial = QByteArray::fromHex("a1b2c3d4e5f6071829304a5b"))
    {
        // Fields other than version, boot mode and the 12-byte serial keep the defaults of
        // K3Bootloader::Profile.
        K3Bootloader::Profile p;
        p.version = version;
        p.bootMode = bootMode;
        p.serial = serial;
        return p;
    }

    // workDir is declared first, so it is removed last, after the destructor body has moved the
    // current directory back out of it.
    QTemporaryDir workDir;
    VirtualBus bus;
    std::shared_ptr<K3Bootloader> adapter;
    std::shared_ptr<SimulatedHidTransport> transport;
    quint64 adapterId = 0;
    // The rig never deletes this pointer. It only calls retire() on it.
    K3Device *device = nullptr;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> busy;

private:
    // Set in the constructor and restored in the destructor.
    QString m_previousDir;
};
