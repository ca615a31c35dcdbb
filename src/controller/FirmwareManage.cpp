/*
 * Backs the pages with one controller whose properties live in a PropertyStore. Device choice goes
 * to DeviceSelection, firmware and data flows to FirmwareFlows, and catalog edits to
 * CatalogChanges; their hooks and callbacks come back as messageInfo or messageError. The catalog
 * sync runs on the worker queue. It caches the whole catalog in allFirmwareInformation and fills
 * firmwareInformation with the chosen model's entries. After a network failure it retries on a
 * single-shot timer. shutDown stops the retries and the queued work; the destructor then waits for
 * what is still running.
 */
#include "FirmwareManage.h"

#include "BridgeUSB.h"
#include "CatalogAdministration.h"
#include "CatalogChanges.h"
#include "CloudFirmwareStore.h"
#include "DeviceFactory.h"
#include "DeviceSelection.h"
#include "FirmwareCache.h"
#include "FirmwareCatalog.h"
#include "FirmwareFlows.h"
#include "FirmwareStore.h"
#include "Global.h"
#include "QtFileDialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>

namespace {
// Index = currentLanguage: English, Chinese, Japanese, Russian, French.
const int kLanguageCodes[] = {31, 25, 59, 96, 37};
constexpr int kLanguageCount = int(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]));

// Time-outs and delays are in milliseconds, as QTimer and the message signals take them.
constexpr int kMessageTimeout = 3000;
constexpr int kConfigErrorTimeout = 30000;
constexpr int kFirstSyncDelay = 100;
constexpr int kCatalogRetryDelay = 3000;
const char *const kCatalogName = "index.json";

bool isSwitchText(const QString &value)
{
    return value == QLatin1String("ON") || value == QLatin1String("OFF");
}
}

// Delegates with the product parts; the store pointer is owned through setParent in the delegated
// constructor.
FirmwareManage::FirmwareManage(QObject *parent)
    : FirmwareManage(new CloudFirmwareStore, std::make_unique<QtFileDialogs>(), std::make_unique<DeviceFactory>(),
                     parent)
{
}

FirmwareManage::FirmwareManage(FirmwareStore *store, std::unique_ptr<FileDialogs> dialogs,
                               std::unique_ptr<DeviceFactory> devices, QObject *parent)
    : QObject(parent)
    , m_cloud(store)
    , m_dialogs(std::move(dialogs))
    , m_devices(std::move(devices))
    , m_retryTimer(new QTimer(this))
    , m_operations(QThreadPool::globalInstance())
{
    // The hooks let DeviceSelection raise busying and report connection progress without reaching
    // the message signals itself.
    DeviceSelection::Hooks hooks;
    hooks.stayBusy = [this] { stayBusy(); };
    hooks.connecting = [this] { emit messageInfo(tr("The device is connecting..."), kMessageTimeout); };
    hooks.notConnected = [this] {
        emit messageError(tr("The device is not connected or has not entered upgrade mode as instructed"),
                          kMessageTimeout);
    };
    // The helpers hold references to this object, m_operations and the store, so they are built
    // only after those members exist.
    m_selection = std::make_unique<DeviceSelection>(*this, *m_devices, std::move(hooks));
    m_flows = std::make_unique<FirmwareFlows>(*this, m_operations, *m_cloud,
                                              [this](FirmwareCache::Outcome outcome) { reportCacheFailure(outcome); });
    m_catalogChanges = std::make_unique<CatalogChanges>(
        *this, m_operations, *m_cloud,
        [this](CatalogChanges::Change change, CatalogAdministration::Outcome outcome) {
            reportCatalogChange(change, outcome);
        });

    // From here on the store is a child object and is deleted with this controller.
    m_cloud->setParent(this);
    m_currentLanguage = languageIndex(Global::instance()->savedLanguage());

    // A change of the store's current index reruns the sync, and each firmwareIndex change
    // refreshes the change log text.
    connect(m_cloud, &FirmwareStore::currentIndexChanged, this, &FirmwareManage::syncFirmwareInformation);
    connect(this, &FirmwareManage::firmwareIndexChanged, this, &FirmwareManage::onFirmwareIndexChanged);
    connect(BridgeUSB::instance(), &BridgeUSB::connectedChanged, this, &FirmwareManage::onDeviceConnectedChanged);

    // One pending retry at most, however many failed syncs asked for one.
    m_retryTimer->setSingleShot(true);
    // A failed sync restarts this timer; its timeout queues another sync after 3 seconds.
    m_retryTimer->setInterval(kCatalogRetryDelay);
    connect(m_retryTimer, &QTimer::timeout, this, &FirmwareManage::syncFirmwareInformation);

    // The first sync and the settings check wait 100 ms for the event loop. A failed check keeps
    // the pages busy even past that sync.
    QTimer::singleShot(kFirstSyncDelay, this, [this] {
        syncFirmwareInformation();
        if (!checkConfigs())
            stayBusy();
    });
}

FirmwareManage::~FirmwareManage()
{
    // Workers may still hold the current device, so they must finish before it is retired.
    waitForOperations();
    m_selection->retireCurrent();
}

void FirmwareManage::waitForOperations()
{
    m_operations.waitForDone();
}

bool FirmwareManage::set_currentDevice(BaseDevice *currentDevice)
{
    return m_store.set(this, m_currentDevice, currentDevice, &FirmwareManage::currentDeviceChanged);
}

bool FirmwareManage::set_currentLanguage(int currentLanguage)
{
    return m_store.set(this, m_currentLanguage, currentLanguage, &FirmwareManage::currentLanguageChanged);
}

bool FirmwareManage::set_currentDeviceIndex(int currentDeviceIndex)
{
    return m_store.set(this, m_currentDeviceIndex, currentDeviceIndex, &FirmwareManage::currentDeviceIndexChanged);
}

bool FirmwareManage::set_synced(bool synced)
{
    return m_store.set(this, m_synced, synced, &FirmwareManage::syncedChanged);
}

bool FirmwareManage::set_busying(bool busying)
{
    return m_store.set(this, m_busying, busying, &FirmwareManage::busyingChanged);
}

bool FirmwareManage::set_isLocalFirmware(bool isLocalFirmware)
{
    return m_store.set(this, m_isLocalFirmware, isLocalFirmware, &FirmwareManage::isLocalFirmwareChanged);
}

bool FirmwareManage::set_localFirmwareVersion(const QString &localFirmwareVersion)
{
    return m_store.set(this, m_localFirmwareVersion, localFirmwareVersion,
                       &FirmwareManage::localFirmwareVersionChanged);
}

bool FirmwareManage::set_localFirmwarePath(const QString &localFirmwarePath)
{
    return m_store.set(this, m_localFirmwarePath, localFirmwarePath, &FirmwareManage::localFirmwarePathChanged);
}

bool FirmwareManage::set_firmwareIndex(int firmwareIndex)
{
    return m_store.set(this, m_firmwareIndex, firmwareIndex, &FirmwareManage::firmwareIndexChanged);
}

bool FirmwareManage::set_currentfirmwareInfo(const QString &currentfirmwareInfo)
{
    return m_store.set(this, m_currentfirmwareInfo, currentfirmwareInfo, &FirmwareManage::currentfirmwareInfoChanged);
}

bool FirmwareManage::set_firmwareInformation(const QVariant &firmwareInformation)
{
    return m_store.set(this, m_firmwareInformation, firmwareInformation, &FirmwareManage::firmwareInformationChanged);
}

bool FirmwareManage::set_allFirmwareInformation(const QVariant &allFirmwareInformation)
{
    return m_store.set(this, m_allFirmwareInformation, allFirmwareInformation,
                       &FirmwareManage::allFirmwareInformationChanged);
}

int FirmwareManage::languageCode(int index)
{
    // Out-of-range indexes give -1, which setCurrentLanguage takes as a reason to ignore the
    // request.
    if (index < 0 || index >= kLanguageCount)
        return -1;
    return kLanguageCodes[index];
}

int FirmwareManage::languageIndex(int code)
{
    for (int i = 0; i < kLanguageCount; ++i) {
        if (kLanguageCodes[i] == code)
            return i;
    }
    // A code not in the table, such as 12, maps to index 0, the first language.
    return 0;
}

bool FirmwareManage::checkConfigs()
{
    Global *global = Global::instance();
    bool valid = true;
    // A missing BootMode reads as -1 and passes. Only values above 4 fail, so 4 passes and 5
    // fails.
    const int bootMode = global->getConfig(Global::ConfigKey::BootMode, -1).toInt();
    if (bootMode > 4) {
        qDebug() << "err boot_mode";
        valid = false;
    }
    // Only the exact upper-case texts pass: "on" fails, and a missing key reads as "OFF".
    if (!isSwitchText(global->getConfig(Global::ConfigKey::SetBootModeAfterUpdate, "OFF").toString()))
        valid = false;
    if (!isSwitchText(global->getConfig(Global::ConfigKey::RebootAfterUpdate, "OFF").toString()))
        valid = false;
    // All three checks run before this single message, so one error text covers any number of bad
    // settings.
    if (!valid)
        emit messageError(tr("App 'configs.ini' error!"), kConfigErrorTimeout);
    return valid;
}

void FirmwareManage::setCurrentLanguage(int currentLanguage)
{
    const int code = languageCode(currentLanguage);
    if (code < 0) {
        qWarning() << "FirmwareManage::setCurrentLanguage ignored index" << currentLanguage;
        return;
    }
    // The code is saved through Global before the property changes.
    Global::instance()->setLanguage(code);
    set_currentLanguage(currentLanguage);
}

void FirmwareManage::close()
{
    // shutDown comes first, so queued work is dropped and network waits end before the event loop
    // quits.
    shutDown();
    QCoreApplication::quit();
}

void FirmwareManage::shutDown()
{
    // exchange lets only the first call do the work; later calls return at once.
    if (m_shuttingDown.exchange(true))
        return;
    m_retryTimer->stop();
    const int dropped = m_operations.stop();
    if (dropped > 0)
        qDebug() << "FirmwareManage: dropped" << dropped << "operations that had not started";
    m_cloud->cancel();
}

void FirmwareManage::onFirmwareIndexChanged(int index)
{
    QString text;
    // An index at or past the end keeps the old text; a negative one, such as -1, clears it.
    if (FirmwareCatalog::changeLogAt(firmwareInformation().toJsonArray(), index, &text))
        set_currentfirmwareInfo(text);
}

void FirmwareManage::stayBusy()
{
    set_busying(true);
    // A worker already queued (the first catalog sync) clears busying when it ends; this
    // runs after it, so the pages stay disabled while the settings are wrong.
    m_operations.run([this] { set_busying(true); });
}

// ---- Device selection (GUI thread) ----

void FirmwareManage::tryCurrentDeviceIndex(int index)
{
    m_selection->enter(index);
}

void FirmwareManage::onDeviceConnectedChanged(bool connected, double vid, double pid)
{
    m_selection->deviceConnectedChanged(connected, vid, pid);
}

void FirmwareManage::disconectCurrentDevice()
{
    m_selection->back();
}

// ---- Catalog ----

void FirmwareManage::syncFirmwareInformation()
{
    // Every sync, whether from the pages, the store or the retry timer, runs on the worker queue
    // in turn with the flows.
    m_operations.run([this] { syncCatalog(); });
}

void FirmwareManage::syncCatalog()
{
    qDebug() << "sync firmware information...";
    // synced drops first and rises again only once a model is chosen and its list is set.
    set_synced(false);
    set_busying(true);
    // With the store's current index at -1 nothing is loaded: synced stays false, and busying is
    // only raised and lowered.
    if (m_cloud->currentIndex() != -1) {
        QJsonObject catalog = allFirmwareInformation().toJsonObject();
        // The whole catalog is downloaded only while the cached copy is empty, so a failed
        // download is tried again on the next sync.
        if (catalog.isEmpty()) {
            catalog = FirmwareCatalog::parse(m_cloud->download(QString::fromLatin1(kCatalogName)));
            set_allFirmwareInformation(QVariant(catalog));
            // Once shutdown has started, a failed download stays silent and schedules no retry.
            if (catalog.isEmpty() && !m_shuttingDown.load()) {
                emit messageError(tr("The network error!"), kMessageTimeout);
                m_cloud->ping();
                scheduleCatalogRetry();
            }
        }
        const int device = currentDeviceIndex();
        // With no model chosen, the catalog is loaded but no list is set. For Device_M5 (2), the
        // list is the "M5" array.
        if (device != Device_Unknow) {
            const QJsonArray list = FirmwareCatalog::entries(catalog, device);
            set_firmwareInformation(QVariant(list));
            // Every sync resets the selection to the first entry. An empty list keeps the earlier
            // change log text.
            set_firmwareIndex(0);
            QString text;
            if (!list.isEmpty() && FirmwareCatalog::changeLogAt(list, 0, &text))
                set_currentfirmwareInfo(text);
            set_synced(true);
        }
    }
    qDebug() << "sync firmware information finshed!";
    set_busying(false);
}

void FirmwareManage::scheduleCatalogRetry()
{
    // The timer lives on the GUI thread; start it there, unless the program is ending by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is read again here because shutDown may have run between the worker's check
            // and this queued call.
            if (!m_shuttingDown.load())
                m_retryTimer->start();
        },
        Qt::QueuedConnection);
}

// ---- Update, restore and backup flows ----

void FirmwareManage::reportCacheFailure(int outcome)
{
    // Cached, Downloaded and any other outcome show nothing.
    switch (outcome) {
    case FirmwareCache::InvalidEntry:
        emit messageError(tr("The firmware entry in the catalog is invalid and was refused!"), kMessageTimeout);
        break;
    case FirmwareCache::DownloadFailed:
        emit messageError(tr("The firmware download failed!"), kMessageTimeout);
        break;
    case FirmwareCache::ChecksumMismatch:
        emit messageError(tr("The downloaded firmware does not match its checksum and was not used!"),
                          kMessageTimeout);
        break;
    case FirmwareCache::SaveFailed:
        emit messageError(tr("The firmware could not be saved to the cache!"), kMessageTimeout);
        break;
    default:
        break;
    }
}

void FirmwareManage::updateFirmware()
{
    m_flows->update();
}

void FirmwareManage::restoreFirmware()
{
    m_flows->restore();
}

void FirmwareManage::dataBackup()
{
    // Without a current device, no dialog opens.
    if (!currentDevice())
        return;
    Global *global = Global::instance();
    const QString path = m_dialogs->saveFile(tr("Quorvex data backup"), global->recentDir(),
                                             tr("Backup Files (*.bkp)"));
    // An empty path ends the call before recentDir changes or any work is queued.
    if (path.isEmpty())
        return;
    global->setRecentDir(QFileInfo(path).absolutePath());
    m_flows->dataBackup(path);
}

void FirmwareManage::dataRestore()
{
    if (!currentDevice())
        return;
    Global *global = Global::instance();
    const QString path = m_dialogs->openFile(tr("Quorvex data restore"), global->recentDir(),
                                             tr("Backup Files (*.bkp)"));
    if (path.isEmpty())
        return;
    global->setRecentDir(QFileInfo(path).absolutePath());
    m_flows->dataRestore(path);
}

void FirmwareManage::openLocalFirmware()
{
    Global *global = Global::instance();
    const QString path = m_dialogs->openFile(tr("Quorvex firmware"), global->recentDir(),
                                             tr("Firmware Files (*.bin)"));
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    global->setRecentDir(file.absolutePath());
    // The first run of dotted digits in the file name becomes the version: "fw_2.10.3.bin" gives
    // "2.10.3". Without a match the earlier version stays, and the path is set either way.
    static const QRegularExpression versionPattern(QStringLiteral("\\d+\\.(?:\\d+\\.)*\\d+"));
    const QRegularExpressionMatch match = versionPattern.match(file.fileName());
    if (match.hasMatch())
        set_localFirmwareVersion(match.captured(0));
    set_localFirmwarePath(path);
}

// ---- Catalog administration ----

void FirmwareManage::uploadFirmware(int device, QString changLog)
{
    m_catalogChanges->upload(device, changLog);
}

void FirmwareManage::editFirmware(int device, QString checksum, QString changLog)
{
    m_catalogChanges->edit(device, checksum, changLog);
}

void FirmwareManage::removeFirmware(int device, QString checksum)
{
    m_catalogChanges->remove(device, checksum);
}

void FirmwareManage::sortFirmwareInformation(QStringList checksums)
{
    m_catalogChanges->reorder(checksums);
}

void FirmwareManage::reportCatalogChange(int change, int outcome)
{
    // Done counts as success for every change; what a failure shows depends on the change.
    const bool done = outcome == CatalogAdministration::Done;
    switch (change) {
    // For an upload, an empty file has its own message, and a refused or unstored file is a file
    // error. Every other failure is an info error.
    case CatalogChanges::Upload:
        if (done)
            emit messageInfo(tr("Upload firmware OK!"), kMessageTimeout);
        else if (outcome == CatalogAdministration::FileEmpty)
            emit messageError(tr("The firmware file is empty!"), kMessageTimeout);
        else if (outcome == CatalogAdministration::Refused || outcome == CatalogAdministration::FileNotStored)
            emit messageError(tr("Upload firmware error!"), kMessageTimeout);
        else
            emit messageError(tr("Upload firmware info error!"), kMessageTimeout);
        break;
    // Edit, like remove below, stays silent on Nothing and shows one error text for any other
    // failure.
    case CatalogChanges::Edit:
        if (done)
            emit messageInfo(tr("Edit firmware OK!"), kMessageTimeout);
        else if (outcome != CatalogAdministration::Nothing)
            emit messageError(tr("Edit firmware info error!"), kMessageTimeout);
        break;
    case CatalogChanges::Remove:
        if (done)
            emit messageInfo(tr("Remove firmware OK!"), kMessageTimeout);
        else if (outcome != CatalogAdministration::Nothing)
            emit messageError(tr("Remove firmware info error!"), kMessageTimeout);
        break;
    // Reordering shows an error for every outcome other than Done, Nothing included.
    case CatalogChanges::Reorder:
        if (done)
            emit messageInfo(tr("Upload firmware info OK!"), kMessageTimeout);
        else
            emit messageError(tr("Upload firmware info error!"), kMessageTimeout);
        break;
    }
}
