/*
 * Adapts a CloudAWS instance to the FirmwareStore interface. The instance is created as a Qt
 * child, so it is deleted with this store. Every call is passed straight through, and its
 * region-change signal is re-emitted as the store's currentIndexChanged.
 */
#include "CloudFirmwareStore.h"

#include "CloudAWS.h"

CloudFirmwareStore::CloudFirmwareStore(QObject *parent)
    : FirmwareStore(parent)
    , m_cloud(new CloudAWS(this))
{
    // Direct: the store emits on whichever thread ran ping; receivers choose their delivery.
    connect(m_cloud, &CloudAWS::currentIndexChanged, this, &FirmwareStore::currentIndexChanged,
            Qt::DirectConnection);
}

int CloudFirmwareStore::currentIndex() const
{
    return m_cloud->currentIndex();
}

QByteArray CloudFirmwareStore::download(const QString &name)
{
    return m_cloud->download(name);
}

bool CloudFirmwareStore::upload(const QString &name, const QByteArray &data, const QStringList &headers)
{
    return m_cloud->upload(name, data, headers);
}

void CloudFirmwareStore::ping()
{
    m_cloud->ping();
}

void CloudFirmwareStore::cancel()
{
    m_cloud->cancel();
}
