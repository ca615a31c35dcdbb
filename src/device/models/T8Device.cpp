/*
 * Drives a T8 through connection, the information read and the update. tryConnected runs
 * connectWorker on the pool; connectWorker opens the adapter and sets connected, and the
 * connectedChanged handler then reads the blocks, the serial number and the version. update
 * decodes the file, builds a plan, erases it from its last piece, writes it and reads the
 * information block back to confirm the result. The cached blocks are filled under m_operation,
 * which the accessors also take, so they never return a block that is only half read.
 */
#include "T8Device.h"

#include "FlashImage.h"
#include "M5FirmwareFile.h"
#include "M5InfoBlock.h"
#include "T8Connector.h"
#include "T8FlashPlan.h"
#include "T8Report.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>
#include <memory>

namespace {
QByteArray marker()
{
    return QByteArrayLiteral("Quorvex_T8");
}
} // namespace

T8Device::T8Device(QObject *parent)
    : FirmwareOnlyDevice("T8Device", parent),
      m_transfer([this](double value) { set_progress(value); }),
      m_hardware(BlockSize, '\0'),
      m_auxiliary(BlockSize, '\0'),
      m_information(BlockSize, '\0')
{
    m_transfer.setLogPrefix(QString());
    set_image(QStringLiteral("qrc:/images/T8.png"));
    connect(this, &BaseDevice::connectedChanged, this, &T8Device::onConnectedChanged);
}

QByteArray T8Device::hardwareBlock() const
{
    std::lock_guard<std::mutex> lock(m_operation);
    return m_hardware;
}

QByteArray T8Device::auxiliaryBlock() const
{
    std::lock_guard<std::mutex> lock(m_operation);
    return m_auxiliary;
}

QByteArray T8Device::informationBlock() const
{
    std::lock_guard<std::mutex> lock(m_operation);
    return m_information;
}

int T8Device::bootFlag() const
{
    std::lock_guard<std::mutex> lock(m_operation);
    return m_bootFlag;
}

// ---- connection and information ----

bool T8Device::tryConnected()
{
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    Activity activity(this);
    const QFuture<void> future = QtConcurrent::run(QThreadPool::globalInstance(), [this, activity]() {
        connectWorker();
    });
    watcher.setFuture(future);
    // A worker that already finished has nothing left to wake the loop.
    if (!future.isFinished())
        loop.exec();
    // The information read the connection queued runs before the caller sees the result.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    qDebug() << "T8Device::tryConnected finished" << connected();
    return connected();
}

void T8Device::connectWorker()
{
    // A temporary connector over the shared transfer; 0 means no T8 opened, and connected is left
    // as it was.
    const quint16 product = T8Connector(m_transfer).connect();
    if (product == 0)
        return;
    setUsbIds(VendorId, product);
    set_connected(true);
}

void T8Device::onConnectedChanged(bool isConnected)
{
    qDebug() << "T8Device::connectedChanged" << isConnected;
    if (isConnected) {
        qDebug() << "T8Device::readDeviceConfig...";
        readDeviceConfig();
        qDebug() << "T8Device::readDeviceConfig finished";
    } else {
        // On disconnect only the shown version and serial number are cleared; the cached blocks
        // and the boot flag keep their last values.
        set_version(QString());
        set_serialNumber(QString());
    }
}

bool T8Device::readFlash(quint32 address, int length, char *destination)
{
    return m_transfer.read(address, length, destination) == FlashTransfer::Ok;
}

bool T8Device::readDeviceConfig()
{
    // The lock is held across every read below, so the accessors wait for the whole read.
    std::lock_guard<std::mutex> lock(m_operation);
    if (!readFlash(HardwareBlockAddress, BlockSize, m_hardware.data())) {
        qWarning() << "DeviceError_Read_DEV_INFO";
        return false;
    }
    // The hardware block must carry the same 0x55 and 0xAA frame as an information block. A
    // failure here stops the read before the serial number changes.
    if (!M5InfoBlock::isValid(m_hardware)) {
        qWarning() << "DeviceError_HardwareFailure";
        return false;
    }
    if (!readFlash(AuxiliaryBlockAddress, BlockSize, m_auxiliary.data())
        || !readFlash(InformationBlockAddress, BlockSize, m_information.data())) {
        qWarning() << "DeviceError_Read_DEV_INFO";
        return false;
    }
    QByteArray uniqueId(UniqueIdAreaSize, '\0');
    if (!readFlash(UniqueIdAddress, UniqueIdAreaSize, uniqueId.data())) {
        qWarning() << "DeviceError_Serial_Number";
        return false;
    }
    // The serial number is the hex MD5 of the unique-id bytes up to the first zero byte. If byte
    // 12 is the first zero, bytes 0 to 11 are hashed; with no zero, all 32 bytes are, and either
    // way the result is 32 hex characters.
    const int end = uniqueId.indexOf('\0');
    const QByteArray digest =
        QCryptographicHash::hash(end < 0 ? uniqueId : uniqueId.left(end), QCryptographicHash::Md5);
    set_serialNumber(QString::fromLatin1(digest.toHex()));
    // The boot flag is read, and cleared if set, before the firmware check, so it is handled even
    // when the information block is lost.
    m_bootFlag = checkBootFlag();
    if (!M5InfoBlock::isValid(m_information)) {
        qWarning() << "DeviceError_FirmwareLost";
        return false;
    }
    set_version(M5InfoBlock::versionText(m_information));
    return true;
}

int T8Device::checkBootFlag()
{
    const T8Report &frame = T8Report::instance();
    // The result stays -1 when the reply is empty or carries another code.
    int result = -1;
    QByteArray reply = m_transfer.exchange(frame.make(T8Report::BootFlagQuery, 0, 1));
    if (!reply.isEmpty() && frame.code(reply) == T8Report::BootFlagQuery) {
        const quint8 flag = quint8(reply.at(T8Report::DataOffset));
        if (flag == 1) {
            // Cleared by sending the query's answer back with the clear code and a zero flag.
            reply[T8Report::CodeOffset] = char(T8Report::BootFlagClear);
            reply[T8Report::DataOffset] = '\0';
            // 1 is returned only when the clearing report was sent.
            result = m_transfer.send(reply) ? 1 : -1;
        } else {
            // Any flag other than 0 or 1 is reported as unknown.
            result = flag == 0 ? 0 : -1;
        }
    }
    qDebug() << "Boot Mode:" << result;
    return result;
}

// ---- erase and write ----

bool T8Device::eraseFlash(const FlashImage &image)
{
    // The record goes first, so an update cut off after any erase leaves no valid record
    // naming an application that is no longer there.
    for (int k = image.segmentCount() - 1; k >= 0; --k) {
        const FlashImage::Segment segment = image.segment(k);
        // The loop stops at the first region the adapter does not confirm; regions erased before
        // it stay erased.
        if (m_transfer.eraseRegion(segment.address, segment.length) != FlashTransfer::Ok) {
            emit error(tr("Erase error!"));
            return false;
        }
    }
    return true;
}

bool T8Device::write2Flash(const FlashImage &image)
{
    // Failures are logged by the transfer; the update reports the outcome.
    return m_transfer.write(image) == FlashTransfer::Ok;
}

// ---- firmware update ----

bool T8Device::update(const QString &path)
{
    QByteArray application;
    quint8 version[3] = {0, 0, 0};
    // The base class reads the file with the T8 marker and capacity. Damaged and WrongModel share
    // one message.
    switch (readFirmwareFile(path, marker(), T8FlashPlan::ApplicationCapacity, version, &application)) {
    case M5FirmwareFile::Ok:
        break;
    case M5FirmwareFile::Damaged:
    case M5FirmwareFile::WrongModel:
        qWarning() << "DeviceError_FirmwareFileDamage";
        emit error(tr("Update firmware file damag!"));
        return false;
    case M5FirmwareFile::Empty:
        qWarning() << "DeviceError_InvalidFile";
        emit error(tr("Update invalid file!"));
        return false;
    case M5FirmwareFile::TooLarge:
        qWarning() << "T8Device::updateFirmwareFile: the application does not fit the flash" << path;
        emit error(tr("The firmware file is too large for this adapter!"));
        return false;
    }
    // The major byte is read as signed, so majors 0 and 1 are refused, and so is any major from
    // 128 to 255, which reads as negative.
    if (qint8(version[0]) < 2) {
        qWarning() << "DeviceError_InvalidFile";
        emit error(tr("Update invalid file!"));
        return false;
    }

    auto image = std::make_unique<FlashImage>();
    if (!T8FlashPlan::build(version, application, image.get())) {
        qWarning() << "T8Device::updateFirmwareFile: no plan for" << application.size() << "bytes";
        emit error(tr("Update error!"));
        return false;
    }
    // The expected record is copied out before the plan is freed, so it can be compared with what
    // the adapter holds after the write.
    const QByteArray expected = image->segmentBytes(T8FlashPlan::InformationPiece);
    // Writing over regions that were not erased would store corrupted data: stop instead.
    const bool erased = eraseFlash(*image);
    // When the erase failed, written is false and the write is not tried.
    const bool written = erased && write2Flash(*image);
    image.reset();

    QByteArray record(BlockSize, '\0');
    // The record is read back even after a failed erase or write, so the cache and the shown
    // version follow what the adapter holds.
    const bool read = readFlash(InformationBlockAddress, BlockSize, record.data());
    if (read)
        m_information = record;
    // Success needs the write reported Ok and the read-back record equal, byte for byte, to the
    // one the plan built.
    if (written && read && record == expected) {
        set_version(M5InfoBlock::versionText(record));
        qDebug() << "T8Device::updateFirmwareFile Ok!";
        emit message(tr("Update OK!"));
        return true;
    }
    showRecordAfterFailure(read, record);
    // An erase failure has been reported already.
    if (erased) {
        qWarning() << "T8Device::updateFirmwareFile error!";
        emit error(tr("Update error!"));
    }
    return false;
}

void T8Device::showRecordAfterFailure(bool recordRead, const QByteArray &record)
{
    // Whatever the adapter now holds; a record that cannot be read is not trusted.
    set_version(recordRead && M5InfoBlock::isValid(record) ? M5InfoBlock::versionText(record) : QString());
}
