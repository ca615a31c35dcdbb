#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Where the controller reads the catalog and firmware files from: the cloud store in the
// product, a scripted fake in tests. Calls block the calling thread until answered.
class FirmwareStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~FirmwareStore() override = default;

    // Index of the region downloads use; -1 while none is chosen.
    virtual int currentIndex() const = 0;
    // Bytes of the named object, empty on failure.
    virtual QByteArray download(const QString &name) = 0;
    // Stores the object in every region; true when all of them took it.
    virtual bool upload(const QString &name, const QByteArray &data, const QStringList &headers) = 0;
    // Measures the regions again; may change currentIndex and emit currentIndexChanged.
    virtual void ping() = 0;
    // Ends the calls waiting on the network and makes later calls fail at once (shutdown).
    // A store that never waits has nothing to cut short.
    virtual void cancel() {}

signals:
    void currentIndexChanged(int currentIndex);
};
