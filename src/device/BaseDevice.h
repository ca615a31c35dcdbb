#pragma once

#include "PropertyStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <mutex>

// The QML-facing model of one attached adapter, shared by all adapter models.
//
// Lifetime: the owner never deletes a device object directly; it calls retire(). A pool task
// that uses the object holds an Activity, taken on the object's thread before the task is
// posted and moved into the task. A retired object is deleted at once when no activity runs,
// otherwise on its own thread after the last activity ends.
class BaseDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString image READ image NOTIFY imageChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString serialNumber READ serialNumber NOTIFY serialNumberChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool busying READ busying NOTIFY busyingChanged)
    Q_PROPERTY(int firmwareIndex READ firmwareIndex WRITE set_firmwareIndex NOTIFY firmwareIndexChanged)
    Q_PROPERTY(int bootMode READ bootMode NOTIFY bootModeChanged)
    Q_PROPERTY(QString currentfirmwareInfo READ currentfirmwareInfo NOTIFY currentfirmwareInfoChanged)
    Q_PROPERTY(QVariant firmwareInformation READ firmwareInformation NOTIFY firmwareInformationChanged)

public:
    enum BootMode { Auto = 0, PS4_PC = 1, XB360_PC = 2, SWITCH = 3, PS5_M5 = 4, VOXLET = 5 };
    Q_ENUM(BootMode)

    enum DeviceVPID {
        Quorvex_VID = 0x0E3A,
        Quorvex_PID_K3 = 0xB373,
        Quorvex_PID_M5 = 0xB471,
        Quorvex_PID_T8_BOOT_V1 = 0xB270,
        Quorvex_PID_T8_BOOT = 0xB275,
        Quorvex_PID_T8_APP = 0xB274,
        Quorvex_Unknow = 0
    };
    Q_ENUM(DeviceVPID)

    // Keeps a device object alive while a task uses it. Copies (e.g. a lambda handed to
    // QtConcurrent::run) each count as one more activity. An empty holder (default-constructed,
    // moved from, or taken on an already retired object) keeps nothing.
    class Activity
    {
    public:
        Activity() = default;
        explicit Activity(BaseDevice *device);
        Activity(const Activity &other);
        Activity &operator=(const Activity &other);
        Activity(Activity &&other) noexcept;
        Activity &operator=(Activity &&other) noexcept;
        ~Activity();

        bool isValid() const { return m_device != nullptr; }
        BaseDevice *device() const { return m_device; }
        void release();

    private:
        BaseDevice *m_device = nullptr;
    };

    explicit BaseDevice(QObject *parent = nullptr);
    ~BaseDevice() override;

    QString image() const { return m_store.get(m_image); }
    QString version() const { return m_store.get(m_version); }
    QString serialNumber() const { return m_store.get(m_serialNumber); }
    bool connected() const { return m_store.get(m_connected); }
    double progress() const { return m_store.get(m_progress); }
    bool busying() const { return m_store.get(m_busying); }
    int firmwareIndex() const { return m_store.get(m_firmwareIndex); }
    int bootMode() const { return m_store.get(m_bootMode); }
    QString currentfirmwareInfo() const { return m_store.get(m_currentfirmwareInfo); }
    QVariant firmwareInformation() const { return m_store.get(m_firmwareInformation); }

    bool set_image(const QString &image);
    bool set_version(const QString &version);
    bool set_serialNumber(const QString &serialNumber);
    bool set_connected(bool connected);
    bool set_progress(double progress);
    bool set_busying(bool busying);
    bool set_bootMode(int bootMode);
    bool set_currentfirmwareInfo(const QString &currentfirmwareInfo);
    bool set_firmwareInformation(const QVariant &firmwareInformation);

    // -1 when v1 is older than v2, 1 when newer, 0 when equal; only the first three fields
    // count and a missing or non-numeric field counts as 0.
    Q_INVOKABLE int versionCompare(const QString &v1, const QString &v2) const;
    // Same major*10+minor weight; false when either version has fewer than two fields.
    Q_INVOKABLE bool isCompatibleVersion(const QString &currentVersion, const QString &updateVersion) const;
    // Compares the major*10+minor weights of a and b: -1, 0 or 1.
    static int compareMajorMinor(const QString &a, const QString &b);

    // The whole content of a file; empty when it is missing, unreadable or empty.
    QByteArray getFirmwareData(const QString &path) const;

    // Gateways to the process-wide USB bridge.
    static QByteArray readCMDData(int length);
    static bool writeCMDData(const QByteArray &data);

    void setUsbIds(double vid, double pid);
    double vid() const;
    double pid() const;

    // Hands the object over for deletion (see the class comment). Call on the object's thread.
    void retire();
    bool isRetired() const;
    int activityCount() const;

public slots:
    virtual bool tryConnected() = 0;
    // Shared by all models: one busy pulse (true then false).
    virtual void syncFirmwareInformation();
    virtual void setBootMode(BaseDevice::BootMode mode) = 0;
    virtual void dataBackupFile(QString path) = 0;
    virtual void dataRestoreFile(QString path) = 0;
    virtual void updateFirmwareFile(QString path, QString version) = 0;
    virtual void restoreFirmwareFile(QString path, QString version) = 0;

    bool set_firmwareIndex(int firmwareIndex);

signals:
    void imageChanged(QString image);
    void versionChanged(QString version);
    void serialNumberChanged(QString serialNumber);
    void connectedChanged(bool connected);
    void progressChanged(double progress);
    void busyingChanged(bool busying);
    void firmwareIndexChanged(int firmwareIndex);
    void bootModeChanged(int bootMode);
    void currentfirmwareInfoChanged(QString currentfirmwareInfo);
    void firmwareInformationChanged(QVariant firmwareInformation);
    void error(QString error);
    void message(QString message);

private slots:
    void onFirmwareIndexChanged(int index);

private:
    bool acquireActivity();
    void addActivity();
    void releaseActivity();

    PropertyStore m_store;
    QString m_image;
    QString m_version;
    QString m_serialNumber;
    bool m_connected = false;
    double m_progress = 0.0;
    bool m_busying = false;
    int m_firmwareIndex = -1;
    int m_bootMode = 0;
    QString m_currentfirmwareInfo;
    QVariant m_firmwareInformation;

    mutable std::mutex m_idsMutex;
    double m_vid = 0;
    double m_pid = 0;

    mutable std::mutex m_lifeMutex;
    int m_activities = 0;
    bool m_retired = false;
};
