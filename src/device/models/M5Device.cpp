/*
 * Drives an M5 adapter over the K3 report protocol. A connection triggers readDeviceConfig, which
 * fills in the serial number and version. update reads a firmware file, builds a plan, erases,
 * writes and reads the information block back to confirm. m_operation guards m_factory between
 * readDeviceConfig and factoryBlock.
 */
#include "M5Device.h"

#include "BridgeUSB.h"
#include "FlashImage.h"
#include "M5FirmwareFile.h"
#include "M5FlashPlan.h"
#include "M5InfoBlock.h"

#include <QDebug>
#include <memory>

M5Device::M5Device(QObject *parent)
    : FirmwareOnlyDevice("M5Device", parent),
      m_transfer([this](double value) { set_progress(value); }),
      m_factory(FactoryBlockSize, '\0')
{
    // Replaces the prefix that K3FlashTransfer set with an empty one.
    m_transfer.setLogPrefix(QString());
    set_image(QStringLiteral("qrc:/images/M5.png"));
    connect(this, &BaseDevice::connectedChanged, this, &M5Device::onConnectedChanged);
}

QByteArray M5Device::factoryBlock() const
{
    std::lock_guard<std::mutex> lock(m_operation);
    // Returns a copy made under the same lock that readDeviceConfig holds while replacing the
    // block.
    return m_factory;
}

// ---- connection and information ----

bool M5Device::tryConnected()
{
    setUsbIds(VendorId, ProductId);
    set_connected(BridgeUSB::instance()->open(VendorId, ProductId, -1));
    return connected();
}

void M5Device::onConnectedChanged(bool isConnected)
{
    if (isConnected) {
        readDeviceConfig();
    } else {
        // On disconnect the version and serial number are cleared, but m_factory keeps its last
        // content.
        set_version(QString());
        set_serialNumber(QString());
    }
}

bool M5Device::readFlash(quint32 address, int length, char *destination)
{
    return m_transfer.read(address, length, destination) == K3FlashTransfer::Ok;
}

bool M5Device::readInformationBlock(QByteArray *block)
{
    // Reads into a scratch array, so block is left untouched when the read fails.
    QByteArray bytes(M5InfoBlock::Size, '\0');
    if (!readFlash(M5InfoBlock::Address, M5InfoBlock::Size, bytes.data()))
        return false;
    *block = bytes;
    return true;
}

void M5Device::readDeviceConfig()
{
    std::lock_guard<std::mutex> lock(m_operation);
    qDebug() << "M5 readDeviceConfig....";
    QByteArray factory(FactoryBlockSize, '\0');
    // The unique id is read over the factory copy starting at byte 1, and the serial number below
    // is taken from those bytes.
    if (!readFlash(FactoryBlockAddress, FactoryBlockSize, factory.data())
        || !readFlash(UniqueIdAddress, UniqueIdSize, factory.data() + 1)) {
        qWarning() << "read factory Info failure!";
        return;
    }
    QByteArray block;
    if (!readInformationBlock(&block)) {
        qWarning() << "read firmware Info failure!";
        return;
    }
    // State changes only after all three reads succeed; on any failure, m_factory, the serial
    // number and the version keep their previous values.
    m_factory = factory;
    set_serialNumber(QString::fromLatin1(m_factory.mid(1, UniqueIdSize).toHex()));
    // A block that fails the check leaves the version unchanged.
    if (M5InfoBlock::isValid(block))
        set_version(M5InfoBlock::versionText(block));
    else
        qWarning() << "DeviceError_FirmwareLost";
    qDebug() << "M5 readDeviceConfig finished!";
}

// ---- erase and write ----

bool M5Device::eraseFlash(const FlashImage &image)
{
    if (m_transfer.erase(image) == K3FlashTransfer::Ok)
        return true;
    emit error(tr("Erase error!"));
    return false;
}

bool M5Device::write2Flash(const FlashImage &image)
{
    // The application first and the information block last: an update cut off part way leaves
    // no valid record over an incomplete application. Failures are logged by the transfer; the
    // update reports the outcome.
    return m_transfer.write(image, {M5FlashPlan::ApplicationPiece, M5FlashPlan::InformationPiece}) == K3FlashTransfer::Ok;
}

// ---- firmware update ----

bool M5Device::update(const QString &path)
{
    QByteArray application;
    quint8 version[3] = {0, 0, 0};
    // Every status other than Ok ends the update before any flash command is sent.
    switch (readFirmwareFile(path, M5FirmwareFile::marker(), M5FlashPlan::ApplicationCapacity, version, &application)) {
    case M5FirmwareFile::Ok:
        break;
    case M5FirmwareFile::Damaged:
        qWarning() << "DeviceError_FirmwareFileDamage file md5 error";
        emit error(tr("Update file md5 error!"));
        return false;
    case M5FirmwareFile::WrongModel:
    // An empty file is reported as the wrong type.
    case M5FirmwareFile::Empty:
        qWarning() << "DeviceError_FirmwareFileDamage file type error";
        emit error(tr("Update file type error!"));
        return false;
    case M5FirmwareFile::TooLarge:
        qWarning() << "M5Device::updateFirmwareFile: the application does not fit the flash" << path;
        emit error(tr("The firmware file is too large for this adapter!"));
        return false;
    }

    auto image = std::make_unique<FlashImage>();
    if (!M5FlashPlan::build(version, application, image.get())) {
        qWarning() << "M5Device::updateFirmwareFile: no plan for" << application.size() << "bytes";
        emit error(tr("Update error!"));
        return false;
    }
    // Writing over sectors that were not erased would store corrupted data: stop instead.
    if (!eraseFlash(*image))
        return false;
    const bool written = write2Flash(*image);
    // The plan is released before the read-back.
    image.reset();

    QByteArray block;
    // The block is read back even when writing failed; success needs a complete write and a valid
    // block read back.
    const bool read = readInformationBlock(&block);
    if (!written || !read || !M5InfoBlock::isValid(block)) {
        // The old firmware is erased and the new one is not complete.
        set_version(QString());
        qWarning() << "M5Device::updateFirmwareFile error!";
        emit error(tr("Update error!"));
        return false;
    }
    set_version(M5InfoBlock::versionText(block));
    qDebug() << "M5Device::updateFirmwareFile Ok!";
    emit message(tr("Update OK!"));
    return true;
}
