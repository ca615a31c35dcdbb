#pragma once

#include "BaseDevice.h"
#include "OperationQueue.h"
#include "PropertyStore.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>

class CatalogChanges;
class DeviceFactory;
class DeviceSelection;
class FileDialogs;
class FirmwareFlows;
class FirmwareStore;
class QTimer;

// The one object the pages talk to: product choice and device connection, the firmware
// catalog, and the update, restore and backup flows. Synchronous operations run on the GUI
// thread; worker operations run one at a time on the global thread pool and report only
// through properties and message signals.
class FirmwareManage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(BaseDevice *currentDevice READ currentDevice NOTIFY currentDeviceChanged)
    Q_PROPERTY(int currentLanguage READ currentLanguage NOTIFY currentLanguageChanged)
    Q_PROPERTY(int currentDeviceIndex READ currentDeviceIndex NOTIFY currentDeviceIndexChanged)
    Q_PROPERTY(bool synced READ synced NOTIFY syncedChanged)
    Q_PROPERTY(bool busying READ busying NOTIFY busyingChanged)
    Q_PROPERTY(bool isLocalFirmware READ isLocalFirmware WRITE set_isLocalFirmware NOTIFY isLocalFirmwareChanged)
    Q_PROPERTY(QString localFirmwareVersion READ localFirmwareVersion WRITE set_localFirmwareVersion
                   NOTIFY localFirmwareVersionChanged)
    Q_PROPERTY(QString localFirmwarePath READ localFirmwarePath NOTIFY localFirmwarePathChanged)
    Q_PROPERTY(int firmwareIndex READ firmwareIndex WRITE set_firmwareIndex NOTIFY firmwareIndexChanged)
    Q_PROPERTY(QString currentfirmwareInfo READ currentfirmwareInfo NOTIFY currentfirmwareInfoChanged)
    Q_PROPERTY(QVariant firmwareInformation READ firmwareInformation NOTIFY firmwareInformationChanged)
    Q_PROPERTY(QVariant allFirmwareInformation READ allFirmwareInformation NOTIFY allFirmwareInformationChanged)

public:
    enum Device { Device_Unknow = 0, Device_K3 = 1, Device_M5 = 2, Device_T8 = 3 };
    Q_ENUM(Device)

    // The product configuration: the cloud store, the framework's file dialogs, the model classes.
    explicit FirmwareManage(QObject *parent = nullptr);
    // Takes ownership of all three; store becomes a child object.
    FirmwareManage(FirmwareStore *store, std::unique_ptr<FileDialogs> dialogs,
                   std::unique_ptr<DeviceFactory> devices, QObject *parent = nullptr);
    // Waits for the worker operations still queued or running.
    ~FirmwareManage() override;

    BaseDevice *currentDevice() const { return m_store.get(m_currentDevice); }
    int currentLanguage() const { return m_store.get(m_currentLanguage); }
    int currentDeviceIndex() const { return m_store.get(m_currentDeviceIndex); }
    bool synced() const { return m_store.get(m_synced); }
    bool busying() const { return m_store.get(m_busying); }
    bool isLocalFirmware() const { return m_store.get(m_isLocalFirmware); }
    QString localFirmwareVersion() const { return m_store.get(m_localFirmwareVersion); }
    QString localFirmwarePath() const { return m_store.get(m_localFirmwarePath); }
    int firmwareIndex() const { return m_store.get(m_firmwareIndex); }
    QString currentfirmwareInfo() const { return m_store.get(m_currentfirmwareInfo); }
    QVariant firmwareInformation() const { return m_store.get(m_firmwareInformation); }
    QVariant allFirmwareInformation() const { return m_store.get(m_allFirmwareInformation); }

    bool set_currentDevice(BaseDevice *currentDevice);
    bool set_currentLanguage(int currentLanguage);
    bool set_currentDeviceIndex(int currentDeviceIndex);
    bool set_synced(bool synced);
    bool set_busying(bool busying);
    bool set_localFirmwarePath(const QString &localFirmwarePath);
    bool set_currentfirmwareInfo(const QString &currentfirmwareInfo);
    bool set_firmwareInformation(const QVariant &firmwareInformation);
    bool set_allFirmwareInformation(const QVariant &allFirmwareInformation);

    // Validates BootMode, SetBootModeAfterUpdate and RebootAfterUpdate in the settings;
    // reports "App 'configs.ini' error!" and returns false when one is invalid.
    bool checkConfigs();

    // Language codes (framework locale numbering) by currentLanguage index.
    static int languageCode(int index);
    static int languageIndex(int code);

    // Blocks until the worker operations requested so far have finished (shutdown and tests).
    void waitForOperations();
    // Prepares the end of the program (GUI thread; close() does it too): stops the catalog
    // retries, drops the worker operations not started yet, ignores later ones and cuts the
    // store's network waits short. A device operation already running is left to finish, so
    // no flash is ever cut off halfway.
    void shutDown();

public slots:
    bool set_isLocalFirmware(bool isLocalFirmware);
    bool set_localFirmwareVersion(const QString &localFirmwareVersion);
    bool set_firmwareIndex(int firmwareIndex);

    Q_INVOKABLE void setCurrentLanguage(int currentLanguage);
    Q_INVOKABLE void syncFirmwareInformation();
    Q_INVOKABLE void disconectCurrentDevice();
    Q_INVOKABLE void tryCurrentDeviceIndex(int index);
    // Catalog administration; device is the 0-based model number (0 K3, 1 M5, 2 T8).
    Q_INVOKABLE void removeFirmware(int device, QString checksum);
    Q_INVOKABLE void editFirmware(int device, QString checksum, QString changLog);
    Q_INVOKABLE void uploadFirmware(int device, QString changLog);
    Q_INVOKABLE void updateFirmware();
    Q_INVOKABLE void restoreFirmware();
    Q_INVOKABLE void dataBackup();
    Q_INVOKABLE void dataRestore();
    Q_INVOKABLE void openLocalFirmware();
    Q_INVOKABLE void sortFirmwareInformation(QStringList checksums);
    Q_INVOKABLE void close();

    void onDeviceConnectedChanged(bool connected, double vid, double pid);
    void onFirmwareIndexChanged(int index);

signals:
    void currentDeviceChanged(BaseDevice *currentDevice);
    void currentLanguageChanged(int currentLanguage);
    void currentDeviceIndexChanged(int currentDeviceIndex);
    void syncedChanged(bool synced);
    void busyingChanged(bool busying);
    void isLocalFirmwareChanged(bool isLocalFirmware);
    void localFirmwareVersionChanged(QString localFirmwareVersion);
    void localFirmwarePathChanged(QString localFirmwarePath);
    void firmwareIndexChanged(int firmwareIndex);
    void currentfirmwareInfoChanged(QString currentfirmwareInfo);
    void firmwareInformationChanged(QVariant firmwareInformation);
    void allFirmwareInformationChanged(QVariant allFirmwareInformation);
    // The one-argument forms (the meta-object's clones) carry the default time-out of 3000 ms.
    void messageInfo(QString info, int timeout = 3000);
    void messageError(QString error, int timeout = 3000);

private:
    // Busy after a failed configuration check, also past the workers already queued.
    void stayBusy();
    void syncCatalog();
    void scheduleCatalogRetry();
    // Shows why a catalog firmware could not be used (a FirmwareCache outcome).
    void reportCacheFailure(int outcome);
    // Shows the outcome of a maintainer's catalog change (CatalogChanges::Change and
    // CatalogAdministration::Outcome).
    void reportCatalogChange(int change, int outcome);

    PropertyStore m_store;
    BaseDevice *m_currentDevice = nullptr;
    int m_currentLanguage = 0;
    int m_currentDeviceIndex = Device_Unknow;
    bool m_synced = false;
    bool m_busying = true;
    bool m_isLocalFirmware = false;
    QString m_localFirmwareVersion;
    QString m_localFirmwarePath;
    int m_firmwareIndex = 0;
    QString m_currentfirmwareInfo;
    QVariant m_firmwareInformation;
    QVariant m_allFirmwareInformation;

    FirmwareStore *m_cloud = nullptr;
    std::unique_ptr<FileDialogs> m_dialogs;
    std::unique_ptr<DeviceFactory> m_devices;
    QTimer *m_retryTimer = nullptr;
    std::atomic<bool> m_shuttingDown{false};
    OperationQueue m_operations;
    std::unique_ptr<DeviceSelection> m_selection;
    std::unique_ptr<FirmwareFlows> m_flows;
    std::unique_ptr<CatalogChanges> m_catalogChanges;
};
