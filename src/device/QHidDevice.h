#pragma once

#include "HidTransport.h"

#include <QObject>
#include <memory>

class QHidDevicePrivate;

// The hidapi implementation of the last hop. Not thread-safe: BridgeUSB serialises calls.
class QHidDevice : public QObject, public HidTransport
{
    Q_OBJECT
public:
    explicit QHidDevice(QObject *parent = nullptr);
    ~QHidDevice() override;

    bool open(quint16 vendorId, quint16 productId, int interfaceNumber) override;
    bool isOpen() const override;
    void close() override;
    int read(QByteArray &data, int length, int timeoutMs) override;
    int write(const QByteArray &data, int length) override;

private:
    std::unique_ptr<QHidDevicePrivate> d;
};
