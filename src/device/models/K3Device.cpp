/*
 * Drives one K3 adapter through a K3FlashTransfer. On connection a posted task reads the
 * information sector, then the hardware block, the record marks and the firmware end mark. The
 * boot-mode change, firmware update, factory restore and data restore each build a FlashImage
 * through K3FirmwarePlan or K3RestorePlan and hand it to eraseAndWrite. m_info is the model's copy
 * of sector 1: operations either edit a copy and store it after a successful write, or reload it
 * with updateVersion. Every operation takes the recursive m_operation lock, so operations run one
 * at a time and nested calls can lock it again.
 */
#include "K3Device.h"

#include "BridgeUSB.h"
#include "FlashImage.h"
#include "K3AdapterReader.h"
#include "Global.h"
#include "K3BackupFile.h"
#include "K3FirmwarePlan.h"
#include "K3InfoSector.h"
#include "K3Report.h"
#include "K3RestorePlan.h"

#include <QDebug>
#include <memory>

K3Device::K3Device(QObject *parent)
    : BaseDevice(parent),
      m_transfer([this](double value) { set_progress(value); }),
      m_hardwareBlock(K3FlashLayout::HardwareBlockSize, '\0'),
      m_info(K3InfoSector::Size, '\0')
{
    set_bootMode(0);
    set_image(QStringLiteral("qrc:/images/K3.png"));
    connect(this, &BaseDevice::connectedChanged, this, &K3Device::onConnectedChanged);
}

void K3Device::post(std::function<void()> work)
{
    // The task lambda captures hold, so the Activity stays alive until the work has run.
    auto hold = std::make_shared<BaseDevice::Activity>(this);
    if (!hold->isValid())
        return; // retired: nothing may start on it any more
    m_tasks.post([hold, work] { work(); }, hold);
}

K3FlashLayout::Kind K3Device::layoutFor(const QString &version) const
{
    // Versions below 5.5.0 use the old flash layout: "5.4.9" maps to Old and "5.5.0" to New.
    return versionCompare(version, QStringLiteral("5.5.0")) < 0 ? K3FlashLayout::Old : K3FlashLayout::New;
}

bool K3Device::isOlderThan(const QString &threshold) const
{
    return versionCompare(settingsVersion(), threshold) < 0;
}

QString K3Device::settingsVersion() const
{
    const QString current = version();
    if (!current.isEmpty())
        return current;
    // After a failed read-back (firmware lost, an update cut short) the copy still says which
    // firmware its settings belong to; without it every migration step applies.
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    // The copy's own version is used only when its validity field carries ValidityMark; otherwise
    // the result is empty.
    return K3InfoSector::validity(m_info) == K3InfoSector::ValidityMark ? K3InfoSector::versionText(m_info) : QString();
}

QByteArray K3Device::informationSector() const
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    return m_info;
}

QByteArray K3Device::hardwareBlock() const
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    return m_hardwareBlock;
}

quint16 K3Device::firmwareEndMark() const
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    return m_firmwareEndMark;
}

quint16 K3Device::sector2Mark() const
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    return m_sector2Mark;
}

quint16 K3Device::sector4Mark() const
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    return m_sector4Mark;
}

bool K3Device::informationValid() const
{
    // Both checks are needed: m_infoRead comes only from updateVersion, and the validity mark
    // shows the copy holds a real sector.
    return m_infoRead && K3InfoSector::validity(m_info) == K3InfoSector::ValidityMark;
}

// ---- connection and information ----

bool K3Device::tryConnected()
{
    // The connected property takes the open result, and a change in it fires onConnectedChanged.
    set_connected(BridgeUSB::instance()->open(VendorId, ProductId, -1));
    setUsbIds(VendorId, ProductId);
    return connected();
}

void K3Device::onConnectedChanged(bool isConnected)
{
    qDebug() << "K3Device::connectedChanged" << isConnected;
    if (isConnected) {
        // The information read runs as a posted task, so the connection signal returns at once.
        post([this] { readInformation(); });
    } else {
        // On disconnect only the published version and serial are cleared; m_info keeps its last
        // contents.
        set_version(QString());
        set_serialNumber(QString());
    }
}

void K3Device::readInformation()
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    // The device config is read only after a good sector read, because it uses the version and
    // firmware size from m_info.
    if (updateVersion())
        readDeviceConfig();
    else
        emit error(tr("The adapter does not answer!"));
}

bool K3Device::readFlash(quint32 command, quint32 address, int length, char *destination)
{
    Q_UNUSED(command) // the K3 reads with 0x56 only
    return m_transfer.read(address, length, destination) == K3FlashTransfer::Ok;
}

bool K3Device::updateVersion()
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    // A partial read is not published: its version bytes may be stale or zero.
    m_infoRead = K3AdapterReader(m_transfer).readInformationSector(&m_info);
    // On failure the reader leaves m_info untouched, so only the published version is cleared.
    set_version(m_infoRead ? K3InfoSector::versionText(m_info) : QString());
    return m_infoRead;
}

void K3Device::readDeviceConfig()
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    const K3AdapterReader reader(m_transfer);
    qWarning() << "version" << K3InfoSector::versionText(m_info);
    // runStatus always returns at least four bytes, so at(0) is in range.
    qDebug() << "updateRunStatus" << quint8(reader.runStatus().at(0));

    QByteArray block;
    // The block is stored only when it was read; otherwise m_hardwareBlock keeps its earlier
    // contents, which start zeroed.
    const bool blockRead = reader.read(K3FlashLayout::HardwareBlockAddress, K3FlashLayout::HardwareBlockSize, &block);
    if (blockRead)
        m_hardwareBlock = block;
    // A failed read, or wrong fixed bytes at positions 0 and 63, ends here and leaves the marks,
    // version and serial unchanged.
    if (!blockRead || quint8(block.at(0)) != 0x55 || quint8(block.at(63)) != 0xAA) {
        qWarning() << "Hardware failure!";
        return;
    }
    // Record 2 may use at most its area minus one byte, while record 4 may fill its whole area; a
    // length outside these bounds yields mark 0.
    m_sector2Mark = reader.recordEndMark(K3FlashLayout::Record2Address, K3FlashLayout::Record2Area - 1);
    m_sector4Mark = reader.recordEndMark(K3FlashLayout::Record4Address, K3FlashLayout::Record4Area);

    qWarning() << "version" << K3InfoSector::versionText(m_info);
    // The sector is read again with progress; if this read fails, m_info keeps the copy from
    // updateVersion.
    reader.read(K3FlashLayout::InfoAddress, K3InfoSector::Size, &m_info);

    m_firmwareEndMark = 0;
    if (K3InfoSector::validity(m_info) == K3InfoSector::ValidityMark) {
        const QString text = K3InfoSector::versionText(m_info);
        qWarning() << "version" << text;
        set_version(text);
        const quint32 size = K3InfoSector::firmwareSize(m_info);
        // The New layout needs both a version of at least 5.5.0 and a stored firmware size below
        // 0xE0000; for example, 5.6.0 with size 0xF0000 is treated as Old.
        const K3FlashLayout::Kind kind = versionCompare(text, QStringLiteral("5.5.0")) >= 0 && size < 0xE0000
            ? K3FlashLayout::New : K3FlashLayout::Old;
        const quint16 mark = K3FlashLayout::recordEndMark(kind);
        // A record-mark mismatch is only logged and does not stop the read.
        if (m_sector4Mark != mark || m_sector2Mark != mark)
            qWarning() << "DeviceError_ConfigurationLost";
        // The word read directly after the firmware's stored size, where K3FirmwarePlan appends
        // the end mark when writing.
        m_firmwareEndMark = reader.read16(K3FlashLayout::firmwareAddress(kind) + size);
        qDebug() << "Version:" << text << QString::number(m_firmwareEndMark, 16)
                 << QString::number(m_sector2Mark, 16) << QString::number(m_sector4Mark, 16);
    } else {
        qDebug() << "firmware_info :" << QString::number(K3InfoSector::validity(m_info), 16)
                 << QString::number(quint8(m_info.at(0)), 16);
    }
    // When the validity check failed, m_firmwareEndMark is still 0 from above when it is compared
    // here.
    if (m_firmwareEndMark != K3FlashLayout::FirmwareEndMark) {
        set_version(QString());
        qWarning() << "Firmware lost!";
        emit error(tr("Firmware lost!"));
    }
    // Hardware block bytes 1 to 12 become the serial as 24 hex characters.
    set_serialNumber(QString::fromLatin1(m_hardwareBlock.mid(1, 12).toHex()));
    const int mode = K3InfoSector::bootMode(m_info);
    qDebug() << "Current boot mode:" << mode;
    // Stored modes of 6 or more are shown as 0.
    set_bootMode(mode < 6 ? mode : 0);
}

// ---- erase and write ----

bool K3Device::eraseFlash(const FlashImage &image)
{
    if (m_transfer.erase(image) == K3FlashTransfer::Ok)
        return true;
    emit error(tr("Erase error!"));
    return false;
}

bool K3Device::write2Flash(const FlashImage &image)
{
    // VerifyFailed gets its own message; every other result that is not Ok reports a general write
    // error.
    switch (m_transfer.write(image)) {
    case K3FlashTransfer::Ok:
        return true;
    case K3FlashTransfer::VerifyFailed:
        emit error(tr("Write to flash data verify error!"));
        return false;
    default:
        emit error(tr("Write to flash error!"));
        return false;
    }
}

bool K3Device::eraseAndWrite(const FlashImage &image)
{
    // Writing over sectors that were not erased would store corrupted data: stop instead.
    return eraseFlash(image) && write2Flash(image);
}

// ---- boot mode ----

void K3Device::setBootMode(BaseDevice::BootMode mode)
{
    const int value = int(mode);
    // Only the int is captured; the write runs later on the posted task, under the operation lock.
    post([this, value] { setBootModeNow(value); });
}

void K3Device::setBootModeNow(int mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    // Out-of-range or unchanged modes return without any error.
    if (mode < 0 || mode >= 6 || mode == bootMode())
        return;
    if (!informationValid()) {
        // Rewriting sector 1 from a copy that was never read would wipe the adapter's settings.
        qWarning() << "K3Device::setBootModeNow: information sector not read";
        emit error(tr("Adapter information unavailable!"));
        return;
    }
    // The property is set before the write so it shows the new choice at once, and it is set back
    // below if the write fails.
    set_bootMode(mode);
    set_busying(true);
    // The new mode goes into a copy, so m_info changes only after sector 1 was erased and written.
    QByteArray info = m_info;
    K3InfoSector::setBootMode(info, mode);
    auto image = std::make_unique<FlashImage>();
    // Only sector 1 is erased; segment 0 writes the whole information copy at InfoAddress.
    image->addSector(1);
    image->setSegment(0, K3FlashLayout::InfoAddress, info);
    if (eraseAndWrite(*image)) {
        m_info = info;
    } else {
        // The copy keeps the sector as it was, so a retry writes it whole again.
        const int previous = K3InfoSector::bootMode(m_info);
        set_bootMode(previous < 6 ? previous : 0);
    }
    set_busying(false);
}

// ---- firmware update ----

void K3Device::updateFirmwareFile(QString path, QString version)
{
    qDebug() << "K3Device::updateFirmwareFile" << path << version;
    // The target version, not the adapter's current one, chooses the layout the new firmware is
    // written in.
    if (layoutFor(version) == K3FlashLayout::Old)
        updateFirmware_v1(path, version);
    else
        updateFirmware_v2(path, version);
}

void K3Device::updateFirmware_v1(const QString &path, const QString &version)
{
    if (updateFirmware(K3FlashLayout::Old, path, version))
        afterUpdate();
}

void K3Device::updateFirmware_v2(const QString &path, const QString &version)
{
    if (updateFirmware(K3FlashLayout::New, path, version))
        afterUpdate();
}

bool K3Device::checkFirmwareInput(K3FlashLayout::Kind kind, const QByteArray &data, const QString &version,
                                  QVector<uint> *numbers)
{
    // An empty file, or a version that is not three numeric parts, is refused; "5.6.1" fills
    // numbers with 5, 6 and 1.
    const bool usable = !data.isEmpty() && K3FirmwarePlan::parseVersion(version, numbers);
    qInfo() << "=updateFirmware=" << usable;
    if (!usable) {
        qDebug() << "updateFirmware Error! firmware_data.isEmpty" << data.isEmpty() << "firmware_version.size is 3"
                 << (version.split(QLatin1Char('.')).size() == 3) << version;
        emit error(tr("The firmware is empty!"));
        return false;
    }
    if (!K3FirmwarePlan::fits(kind, data.size())) {
        qWarning() << "K3Device: firmware of" << data.size() << "bytes exceeds the firmware area of"
                   << K3FlashLayout::firmwareCapacity(kind) << "bytes";
        emit error(tr("The firmware file is too large for this adapter!"));
        return false;
    }
    return true;
}

bool K3Device::updateFirmware(K3FlashLayout::Kind kind, const QString &path, const QString &version)
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    set_busying(true);
    const QByteArray data = getFirmwareData(path);
    QVector<uint> numbers;
    bool ok = checkFirmwareInput(kind, data, version, &numbers);
    // A fresh read is tried only when there is neither a successful read nor a valid copy; a valid
    // copy left by readDeviceConfig is enough.
    if (ok && !m_infoRead && K3InfoSector::validity(m_info) != K3InfoSector::ValidityMark && !updateVersion()) {
        // The settings to carry over were never read: read them now rather than write defaults.
        emit error(tr("The adapter does not answer!"));
        ok = false;
    }
    if (ok) {
        qWarning() << (kind == K3FlashLayout::Old ? "updateFirmware_v1" : "updateFirmware_v2");
        // Migration and stamping edit m_info itself, with isOlderThan judged against the settings'
        // version; the reread below reloads m_info from the adapter when it succeeds.
        K3InfoSector::migrate(m_info, kind, [this](const QString &threshold) { return isOlderThan(threshold); });
        K3InfoSector::stamp(m_info, kind, quint32(data.size()), numbers);
        auto image = std::make_unique<FlashImage>();
        // The plan fails without writing anything when the firmware does not fit or m_info is not
        // exactly one sector long.
        ok = K3FirmwarePlan::update(kind, m_info, data, image.get()) && eraseAndWrite(*image);
        image.reset();
        // The reread runs even when the write failed, so the shown version matches what the
        // adapter now holds.
        const bool reread = updateVersion();
        ok = ok && reread;
    }
    set_busying(false);
    if (ok)
        emit message(tr("Firmware updated successfully!"));
    return ok;
}

void K3Device::afterUpdate()
{
    Global *global = Global::instance();
    // Only the exact string ON turns this step on.
    if (global->getConfig(Global::SetBootModeAfterUpdate, QString()).toString() == QLatin1String("ON")) {
        bool numeric = false;
        const int mode = global->getConfig(Global::BootMode, -1).toInt(&numeric);
        // The config mode must parse as an integer from 0 to 4; setBootModeNow then skips it if it
        // equals the current mode.
        if (numeric && mode >= 0 && mode <= 4)
            setBootModeNow(mode);
        else
            qWarning() << "Error: set boot mode after update but 'BootMode' not config!";
    }
    if (global->getConfig(Global::RebootAfterUpdate, QString()).toString() == QLatin1String("ON"))
        m_transfer.send(K3Report::make(K3Report::Reboot, 0, 4));
}

// ---- factory restore ----

void K3Device::restoreFirmwareFile(QString path, QString version)
{
    qDebug() << "K3Device::restoreFirmwareFile" << path << version;
    // The lock covers both the restore and the boot-mode refresh, so no other operation changes
    // m_info in between.
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    if (layoutFor(version) == K3FlashLayout::Old)
        restoreFactorySettings_v1(path, version);
    else
        restoreFactorySettings_v2(path, version);
    // The adapter's own value: 0 after a factory write, unchanged when it failed early.
    if (informationValid())
        set_bootMode(K3InfoSector::bootMode(m_info) < 6 ? K3InfoSector::bootMode(m_info) : 0);
}

void K3Device::restoreFactorySettings_v1(const QString &path, const QString &version)
{
    restoreFactorySettings(K3FlashLayout::Old, path, version);
}

void K3Device::restoreFactorySettings_v2(const QString &path, const QString &version)
{
    restoreFactorySettings(K3FlashLayout::New, path, version);
}

bool K3Device::restoreFactorySettings(K3FlashLayout::Kind kind, const QString &path, const QString &version)
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    set_busying(true);
    const QByteArray data = getFirmwareData(path);
    QVector<uint> numbers;
    bool ok = checkFirmwareInput(kind, data, version, &numbers);
    if (ok) {
        qWarning() << (kind == K3FlashLayout::Old ? "restoreFactorySettings_v1" : "restoreFactorySettings_v2");
        auto image = std::make_unique<FlashImage>();
        // The factory plan builds a new information sector, so the settings in m_info are not
        // carried over.
        ok = K3FirmwarePlan::factory(kind, numbers, data, image.get()) && eraseAndWrite(*image);
    }
    // The reread runs even when the input check or the write failed, so the version always comes
    // from a fresh read after a restore.
    const bool reread = updateVersion();
    set_busying(false);
    ok = ok && reread;
    if (ok)
        emit message(tr("Default settings restored!"));
    return ok;
}

// ---- data backup and restore ----

void K3Device::dataBackupFile(QString path)
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    set_busying(true);
    // Bytes past the read length stay zero in the backup content.
    QByteArray buffer(K3BackupFile::ContentSize, '\0');
    // The layout the saved settings belong to decides whether sector 5 holds a record, also
    // when the firmware itself is lost and no version is shown.
    const int length = layoutFor(settingsVersion()) == K3FlashLayout::Old ? 0x1C000 : 0x3C000;
    const QString serial = serialNumber();
    QString reason;
    if (serial.isEmpty()) {
        // Without the serial the file would not be tied to this adapter.
        qWarning() << "dataBackup Error!" << "no serial number";
        emit error(tr("Data backup error!"));
    } else if (!readFlash(K3Report::Read, K3FlashLayout::InfoAddress, length, buffer.data())) {
        qWarning() << "dataBackup Error!";
        emit error(tr("Data backup error!"));
    } else if (!K3BackupFile::save(path, K3BackupFile::encode(buffer, serial), &reason)) {
        qWarning() << "dataBackup Error!" << path << reason;
        emit error(tr("Data backup could not be saved!"));
    } else {
        emit message(tr("Data backup saved!"));
    }
    set_busying(false);
}

void K3Device::dataRestoreFile(QString path)
{
    std::lock_guard<std::recursive_mutex> lock(m_operation);
    QByteArray file;
    // Empty files and files over MaxBackupFileSize are refused before decoding.
    if (!K3BackupFile::load(path, MaxBackupFileSize, &file) || file.isEmpty()) {
        qWarning() << "dataRestore: cannot read" << path;
        emit error(tr("The backup file cannot be read!"));
        return;
    }
    QByteArray content;
    // Without a serial number nothing ties a file to this adapter.
    if (serialNumber().isEmpty() || !K3BackupFile::decode(file, serialNumber(), &content)) {
        qWarning() << "Corrupted file/Unauthorized !";
        emit error(tr("Corrupted file unauthorized!"));
        return;
    }
    // The content starts with the information sector, because the backup reads from InfoAddress,
    // so versionText reads the backup's own version.
    const QString backupVersion = K3InfoSector::versionText(content);
    qDebug() << "dataRestore" << backupVersion;
    if (compareMajorMinor(backupVersion, version()) > 0) {
        qWarning().noquote() << QStringLiteral("Firmware data restore error( >= %1) !").arg(backupVersion);
        emit error(tr("Firmware data restore error!"));
        return;
    }
    // Also refused when the information copy was never confirmed by a read, because the restore
    // plans merge the backup into m_info.
    if (layoutFor(version()) == K3FlashLayout::Old || !informationValid()) {
        // The restore writes a data record into sector 5, where older firmware itself lives.
        qWarning() << "dataRestore refused: adapter firmware" << version() << "predates 5.5.0";
        emit error(tr("Data restore needs firmware 5.5.0 or later!"));
        return;
    }
    qDebug() << "Firmware data restore ...";
    set_busying(true);
    if (restoreData(content))
        emit message(tr("Data restored!"));
    set_busying(false);
}

bool K3Device::restoreData(const QByteArray &content)
{
    // The content is padded with zeros to ContentSize, so the plans can index any offset of a full
    // backup.
    QByteArray buffer = content.left(K3BackupFile::ContentSize);
    buffer.append(QByteArray(K3BackupFile::ContentSize - buffer.size(), '\0'));
    const QString current = version();
    const QString backupVersion = K3InfoSector::versionText(buffer);
    // Entries need converting only when they were stored before the current entry format
    // (5.6.0) and the adapter now runs the current format.
    bool keepEntries = true;
    // With the same major.minor, entries are kept as stored. Otherwise, a 5.5.2 backup on 5.6.0
    // gives false (the entries are converted), while 5.6.1 on 5.7.0 gives true.
    if (compareMajorMinor(current, backupVersion) != 0)
        keepEntries = versionCompare(current, QStringLiteral("5.6.0")) < 0
            || versionCompare(backupVersion, QStringLiteral("5.6.0")) >= 0;
    qInfo() << "dataRestore...." << current << backupVersion << keepEntries;

    auto image = std::make_unique<FlashImage>();
    // The backup's own version chooses which layout to parse it as; both plans combine it with
    // m_info into the image.
    const bool planned = layoutFor(backupVersion) == K3FlashLayout::Old
        ? K3RestorePlan::fromOldLayout(buffer, m_info, keepEntries, image.get())
        : K3RestorePlan::fromNewLayout(buffer, m_info, keepEntries, image.get());
    if (!planned) {
        qWarning() << "Corrupted file/Unauthorized !" << "records or entries out of bounds";
        emit error(tr("Corrupted file unauthorized!"));
        return false;
    }
    if (!eraseAndWrite(*image))
        return false;
    // The adapter now holds the restored settings; later sector 1 rewrites start from them.
    m_info = image->segmentBytes(0);
    const int mode = K3InfoSector::bootMode(m_info);
    set_bootMode(mode < 6 ? mode : 0);
    return true;
}
