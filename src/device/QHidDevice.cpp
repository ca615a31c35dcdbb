/*
 * Implements the HID transport with hidapi. open() enumerates the matching interfaces, lets
 * HidInterfaceMatcher choose one and opens it by path; the handle then serves read and write until
 * close(), which open() and the destructor also call.
 */
#include "QHidDevice.h"

#include "HidInterfaceMatcher.h"

#include <QDebug>
#include <QVector>
#include <cstdio>
#include <hidapi/hidapi.h>
#include <mutex>

class QHidDevicePrivate
{
public:
    hid_device *handle = nullptr;
};

QHidDevice::QHidDevice(QObject *parent) : QObject(parent), d(new QHidDevicePrivate)
{
    // hid_init runs once per process, however many instances are created and from whichever
    // thread.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        if (hid_init() != 0)
            qWarning() << "QHidDevice: hid_init failed";
    });
}

QHidDevice::~QHidDevice()
{
    close();
}

bool QHidDevice::open(quint16 vendorId, quint16 productId, int interfaceNumber)
{
    close();
    hid_device_info *list = hid_enumerate(vendorId, productId);
    QVector<HidInterfaceInfo> interfaces;
    for (hid_device_info *info = list; info; info = info->next) {
        interfaces.append({QByteArray(info->path), info->vendor_id, info->product_id,
                           info->interface_number});
    }
    // The list is freed before selecting because each path was already copied into a QByteArray.
    hid_free_enumeration(list);

    const int index = HidInterfaceMatcher::select(interfaces, vendorId, productId, interfaceNumber);
    if (index < 0)
        return false;
    const QByteArray path = interfaces.at(index).path;
    std::printf("hid_open: %s\n", path.constData());
    std::fflush(stdout);
    d->handle = hid_open_path(path.constData());
    return d->handle != nullptr;
}

bool QHidDevice::isOpen() const
{
    return d->handle != nullptr;
}

void QHidDevice::close()
{
    if (d->handle) {
        hid_close(d->handle);
        d->handle = nullptr;
    }
}

int QHidDevice::read(QByteArray &data, int length, int timeoutMs)
{
    // A negative length reads into the buffer's current size.
    if (length < 0)
        length = data.size();
    data.fill('\0', length);
    if (!d->handle) {
        data.clear();
        return -1;
    }
    const int count = hid_read_timeout(d->handle, reinterpret_cast<unsigned char *>(data.data()),
                                       size_t(length), timeoutMs);
    // A time-out (0) or error (-1) leaves data empty; a read returns data holding exactly the
    // bytes received.
    data.resize(qMax(count, 0));
    return count;
}

int QHidDevice::write(const QByteArray &data, int length)
{
    // A length that is negative or larger than data is clamped to the whole array.
    if (length < 0 || length > data.size())
        length = data.size();
    if (!d->handle)
        return -1;
    return hid_write(d->handle, reinterpret_cast<const unsigned char *>(data.constData()), size_t(length));
}
