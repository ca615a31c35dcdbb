#pragma once

#include "BaseDevice.h"
#include "DeviceFactory.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QString>

// A device model for page tests: it connects with the identity the test prepared and records
// what the pages and the controller ask of it. An operation can be held open (gate) so a
// test can look at the window while it runs.
class TestAdapter : public BaseDevice
{
public:
    struct Identity
    {
        QString version;
        QString serialNumber;
        int bootMode = 0;
    };

    TestAdapter(const Identity &identity, QObject *parent)
        : BaseDevice(parent)
        , m_identity(identity)
    {
        set_image(QStringLiteral("qrc:/images/K3.png"));
    }

    bool tryConnected() override
    {
        setUsbIds(Quorvex_VID, Quorvex_PID_K3);
        set_connected(true);
        set_version(m_identity.version);
        set_serialNumber(m_identity.serialNumber);
        set_bootMode(m_identity.bootMode);
        return true;
    }

    void setBootMode(BaseDevice::BootMode mode) override
    {
        record(QStringLiteral("bootMode:%1").arg(int(mode)));
        set_bootMode(mode);
    }
    void dataBackupFile(QString path) override { record("backup:" + path); }
    void dataRestoreFile(QString path) override { record("dataRestore:" + path); }
    void updateFirmwareFile(QString, QString version) override { runFlash("update:" + version); }
    void restoreFirmwareFile(QString, QString version) override { runFlash("restore:" + version); }

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    // Flash operations stop half way (progress 0.45) until release() is called.
    void holdFlashing() { m_hold = true; }
    QSemaphore flashing;
    QSemaphore release;

private:
    void record(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }

    void runFlash(const QString &call)
    {
        record(call);
        if (!m_hold)
            return;
        set_progress(0.45);
        flashing.release();
        release.acquire();
        set_progress(0.0);
    }

    Identity m_identity;
    bool m_hold = false;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// Creates TestAdapter objects for K3 with the identity set by the test.
class TestAdapterFactory : public DeviceFactory
{
public:
    BaseDevice *create(int device, QObject *parent) const override
    {
        // K3 and M5 answer Enter; T8 finds nothing.
        if (device != 1 && device != 2)
            return nullptr;
        auto *adapter = new TestAdapter(*identity, parent);
        if (*hold)
            adapter->holdFlashing();
        created->append(adapter);
        return adapter;
    }

    // Shared with the harness, which keeps them after the factory moved into the controller.
    TestAdapter::Identity *identity = nullptr;
    bool *hold = nullptr;
    QList<QPointer<TestAdapter>> *created = nullptr;
};
