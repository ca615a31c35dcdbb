#pragma once

#include "BaseDevice.h"
#include "DeviceFactory.h"

#include <QCoreApplication>
#include <QList>
#include <mutex>
#include <QPointer>
#include <QSemaphore>
#include <QString>
#include <QThread>

// A device model that talks to no adapter: it connects when told to and records the
// operations the controller hands it, with the thread each ran on. A test can hold an
// operation inside the device (gate) to see what happens around a running operation.
class FakeDevice : public BaseDevice
{
public:
    struct Call
    {
        QString operation;
        QString path;
        QString version;
        bool onGuiThread;
        bool busyDuringCall;
    };

    FakeDevice(bool connectable, double pid, QObject *parent)
        : BaseDevice(parent)
        , m_connectable(connectable)
        , m_pid(pid)
    {
    }

    bool tryConnected() override
    {
        // Like the adapter's open while it waits to retry: other events are delivered meanwhile.
        if (connectProcessesEvents)
            QCoreApplication::processEvents();
        if (!m_connectable)
            return false;
        setUsbIds(Quorvex_VID, m_pid);
        set_connected(true);
        return true;
    }
    void setBootMode(BaseDevice::BootMode) override {}
    void dataBackupFile(QString path) override { record("backup", path, QString()); }
    void dataRestoreFile(QString path) override { record("restore-data", path, QString()); }
    void updateFirmwareFile(QString path, QString version) override { record("update", path, version); }
    void restoreFirmwareFile(QString path, QString version) override { record("restore", path, version); }

    QList<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    // Also receives every call, and outlives the device (owned by the test; guarded by the
    // device's lock, so read it only while no operation runs).
    QList<Call> *log = nullptr;

    bool connectProcessesEvents = false;

    // When set, each operation signals started and then waits for release.
    void holdOperations() { m_hold = true; }
    QSemaphore started;
    QSemaphore release;

private:
    void record(const QString &operation, const QString &path, const QString &version)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.append({operation, path, version, QThread::currentThread() == thread(), busying()});
            if (log)
                log->append(m_calls.last());
        }
        if (m_hold) {
            started.release();
            release.acquire();
        }
    }

    bool m_connectable;
    double m_pid;
    bool m_hold = false;
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
};

// Creates FakeDevice objects for the models a test lists; nullptr for the others.
class FakeDeviceFactory : public DeviceFactory
{
public:
    BaseDevice *create(int device, QObject *parent) const override
    {
        if (!models.contains(device))
            return nullptr;
        const double pid = device == 1 ? BaseDevice::Quorvex_PID_K3
            : device == 2 ? BaseDevice::Quorvex_PID_M5 : BaseDevice::Quorvex_PID_T8_BOOT;
        auto *fake = new FakeDevice(connectable, pid, parent);
        if (holdOperations)
            fake->holdOperations();
        fake->connectProcessesEvents = connectProcessesEvents;
        fake->log = log;
        created->append(fake);
        return fake;
    }

    QList<int> models{1, 2, 3};
    bool connectable = true;
    bool holdOperations = false;
    bool connectProcessesEvents = false;
    // Shared with the test, which keeps it after the factory moved into the controller.
    QList<QPointer<FakeDevice>> *created = nullptr;
    QList<FakeDevice::Call> *log = nullptr;
};
