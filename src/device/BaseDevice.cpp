/*
 * Holds a device's observable properties, plus version helpers, file and USB command passthroughs,
 * and a counted lifetime. Each setter hands the field, the new value and its change signal to
 * m_store. Activity guards count work on the device under m_lifeMutex. retire() deletes the device
 * at once when nothing runs; otherwise the last released Activity posts deleteLater. A change of
 * firmwareIndex selects that entry's info text from firmwareInformation.
 */
#include "BaseDevice.h"

#include "BridgeUSB.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QThread>
#include <QTimer>

namespace {

// Field i of a dotted version as a decimal number; missing or non-numeric fields count as 0.
int versionField(const QStringList &parts, int i)
{
    // Fields that are missing or do not parse read as 0. For example, field 2 of "1.2" is 0, and
    // field 1 of "1.x" is 0.
    return i < parts.size() ? parts.at(i).toInt() : 0;
}

int majorMinorWeight(const QStringList &parts)
{
    // Major times ten plus minor, so 1.2 weighs 12.
    return versionField(parts, 0) * 10 + versionField(parts, 1);
}

QJsonArray asJsonArray(const QVariant &value)
{
    // A stored QJsonArray is used directly, and a list-convertible value is converted. Anything
    // else gives an empty array, so onFirmwareIndexChanged returns early for every index from 0
    // up.
    if (value.userType() == QMetaType::QJsonArray)
        return value.toJsonArray();
    if (value.canConvert<QVariantList>())
        return QJsonArray::fromVariantList(value.toList());
    return QJsonArray();
}

} // namespace

BaseDevice::Activity::Activity(BaseDevice *device)
{
    // A null or retired device leaves the guard empty, so it holds nothing and releases nothing.
    if (device && device->acquireActivity())
        m_device = device;
}

BaseDevice::Activity::Activity(const Activity &other) : m_device(other.m_device)
{
    // Each copy counts as a separate holder. addActivity is used because the device is already
    // kept alive by other, even after retire().
    if (m_device)
        m_device->addActivity();
}

BaseDevice::Activity &BaseDevice::Activity::operator=(const Activity &other)
{
    if (this != &other) {
        // The hold on the old device ends before the new one is taken.
        release();
        m_device = other.m_device;
        if (m_device)
            m_device->addActivity();
    }
    return *this;
}

BaseDevice::Activity::Activity(Activity &&other) noexcept : m_device(other.m_device)
{
    // A move transfers the hold without changing the count.
    other.m_device = nullptr;
}

BaseDevice::Activity &BaseDevice::Activity::operator=(Activity &&other) noexcept
{
    if (this != &other) {
        release();
        m_device = other.m_device;
        other.m_device = nullptr;
    }
    return *this;
}

BaseDevice::Activity::~Activity()
{
    release();
}

void BaseDevice::Activity::release()
{
    if (BaseDevice *device = m_device) {
        // Cleared before releasing, because releasing the last activity of a retired device
        // schedules its deletion.
        m_device = nullptr;
        device->releaseActivity();
    }
}

BaseDevice::BaseDevice(QObject *parent) : QObject(parent)
{
    // Initial values go through the setters, the same path as later changes.
    set_image(QString());
    set_version(QString());
    set_serialNumber(QString());
    set_connected(false);
    set_progress(0.0);
    set_busying(false);
    set_bootMode(0);
    set_firmwareIndex(-1);
    set_currentfirmwareInfo(QString());
    set_firmwareInformation(QVariant());
    setUsbIds(0, 0);

    // Runs from the event loop about 10 ms after the constructor has returned.
    QTimer::singleShot(10, this, [this] { syncFirmwareInformation(); });
    // Connected after the initial set_firmwareIndex(-1), so construction does not call
    // onFirmwareIndexChanged.
    connect(this, &BaseDevice::firmwareIndexChanged, this, &BaseDevice::onFirmwareIndexChanged);
}

BaseDevice::~BaseDevice()
{
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    // Only a warning; the destruction goes ahead regardless.
    if (m_activities != 0)
        qWarning() << "BaseDevice destroyed while" << m_activities << "activities still run";
}

bool BaseDevice::set_image(const QString &image)
{
    return m_store.set(this, m_image, image, &BaseDevice::imageChanged);
}

bool BaseDevice::set_version(const QString &version)
{
    return m_store.set(this, m_version, version, &BaseDevice::versionChanged);
}

bool BaseDevice::set_serialNumber(const QString &serialNumber)
{
    return m_store.set(this, m_serialNumber, serialNumber, &BaseDevice::serialNumberChanged);
}

bool BaseDevice::set_connected(bool connected)
{
    return m_store.set(this, m_connected, connected, &BaseDevice::connectedChanged);
}

bool BaseDevice::set_progress(double progress)
{
    return m_store.set(this, m_progress, progress, &BaseDevice::progressChanged);
}

bool BaseDevice::set_busying(bool busying)
{
    return m_store.set(this, m_busying, busying, &BaseDevice::busyingChanged);
}

bool BaseDevice::set_firmwareIndex(int firmwareIndex)
{
    return m_store.set(this, m_firmwareIndex, firmwareIndex, &BaseDevice::firmwareIndexChanged);
}

bool BaseDevice::set_bootMode(int bootMode)
{
    return m_store.set(this, m_bootMode, bootMode, &BaseDevice::bootModeChanged);
}

bool BaseDevice::set_currentfirmwareInfo(const QString &currentfirmwareInfo)
{
    return m_store.set(this, m_currentfirmwareInfo, currentfirmwareInfo,
                       &BaseDevice::currentfirmwareInfoChanged);
}

bool BaseDevice::set_firmwareInformation(const QVariant &firmwareInformation)
{
    return m_store.set(this, m_firmwareInformation, firmwareInformation,
                       &BaseDevice::firmwareInformationChanged);
}

void BaseDevice::onFirmwareIndexChanged(int index)
{
    const QJsonArray entries = asJsonArray(firmwareInformation());
    // An index past the end leaves the current info text unchanged.
    if (index >= entries.size())
        return;
    // A negative index reads an undefined entry, which gives an empty text.
    const QString info = index < 0 ? QString() : entries.at(index).toObject().value("info").toString();
    // Semicolons become line breaks, so "a;b" shows as two lines.
    set_currentfirmwareInfo(info.split(';').join('\n'));
}

void BaseDevice::syncFirmwareInformation()
{
    set_busying(true);
    set_busying(false);
}

int BaseDevice::versionCompare(const QString &v1, const QString &v2) const
{
    const QStringList a = v1.split('.');
    const QStringList b = v2.split('.');
    qWarning() << "versionCompare: " << a << b;
    for (int i = 0; i < 3; ++i) {
        const int x = versionField(a, i);
        const int y = versionField(b, i);
        if (x < y)
            return -1;
        if (x > y)
            return 1;
    }
    return 0;
}

bool BaseDevice::isCompatibleVersion(const QString &currentVersion, const QString &updateVersion) const
{
    const QStringList current = currentVersion.split('.');
    const QStringList update = updateVersion.split('.');
    // Fewer than two fields on either side is refused rather than read as zero.
    if (current.size() < 2 || update.size() < 2) {
        qWarning() << "BaseDevice::isCompatibleVersion Error";
        return false;
    }
    const int currentWeight = majorMinorWeight(current);
    const int updateWeight = majorMinorWeight(update);
    qDebug() << "isCompatibleVersion " << currentWeight << updateWeight;
    // Only major and minor must match. 2.3.1 and 2.3.9 are compatible; 2.3 and 2.4 are not.
    return currentWeight == updateWeight;
}

int BaseDevice::compareMajorMinor(const QString &a, const QString &b)
{
    const int wa = majorMinorWeight(a.split('.'));
    const int wb = majorMinorWeight(b.split('.'));
    // Unlike isCompatibleVersion, this accepts any number of fields, with missing ones reading as
    // 0.
    return wa == wb ? 0 : (wa > wb ? 1 : -1);
}

QByteArray BaseDevice::getFirmwareData(const QString &path) const
{
    QByteArray data;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    // A file that cannot be opened and an empty file both give an empty array and the same
    // warning.
    if (data.isEmpty())
        qWarning() << "getFirmwareData is Empty!" << path;
    return data;
}

QByteArray BaseDevice::readCMDData(int length)
{
    return BridgeUSB::instance()->readCMDData(length);
}

bool BaseDevice::writeCMDData(const QByteArray &data)
{
    return BridgeUSB::instance()->writeCMDData(data);
}

void BaseDevice::setUsbIds(double vid, double pid)
{
    // The ids are read from other threads through vid() and pid(), so all access shares
    // m_idsMutex.
    std::lock_guard<std::mutex> lock(m_idsMutex);
    m_vid = vid;
    m_pid = pid;
}

double BaseDevice::vid() const
{
    std::lock_guard<std::mutex> lock(m_idsMutex);
    return m_vid;
}

double BaseDevice::pid() const
{
    std::lock_guard<std::mutex> lock(m_idsMutex);
    return m_pid;
}

bool BaseDevice::acquireActivity()
{
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    // After retire() no new activity may start, so a worker reaching a retired device gets an
    // empty guard.
    if (m_retired)
        return false;
    ++m_activities;
    return true;
}

// Another holder of an object that is already kept alive, so allowed after retire() too.
void BaseDevice::addActivity()
{
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    ++m_activities;
}

void BaseDevice::releaseActivity()
{
    bool deleteNow = false;
    {
        std::lock_guard<std::mutex> lock(m_lifeMutex);
        --m_activities;
        // Deciding under the lock keeps retire() and the last release from both treating the
        // device as free.
        deleteNow = m_activities == 0 && m_retired;
    }
    // Posted to the object's own thread, whichever thread ends the last activity.
    if (deleteNow)
        deleteLater();
}

void BaseDevice::retire()
{
    // Must run on the device's own thread, because it may delete the object directly.
    Q_ASSERT(QThread::currentThread() == thread());
    bool deleteNow = false;
    {
        std::lock_guard<std::mutex> lock(m_lifeMutex);
        // A second call does nothing.
        if (m_retired)
            return;
        m_retired = true;
        deleteNow = m_activities == 0;
    }
    // With no activity running, the object is gone as soon as this returns, so the caller must not
    // touch it afterwards.
    if (deleteNow)
        delete this;
}

bool BaseDevice::isRetired() const
{
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    return m_retired;
}

int BaseDevice::activityCount() const
{
    std::lock_guard<std::mutex> lock(m_lifeMutex);
    return m_activities;
}
