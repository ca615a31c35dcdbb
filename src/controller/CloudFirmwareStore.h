#pragma once

#include "FirmwareStore.h"

class CloudAWS;

// The product's firmware store: the two-region cloud store, owned as a child.
class CloudFirmwareStore : public FirmwareStore
{
    Q_OBJECT
public:
    explicit CloudFirmwareStore(QObject *parent = nullptr);

    int currentIndex() const override;
    QByteArray download(const QString &name) override;
    bool upload(const QString &name, const QByteArray &data, const QStringList &headers) override;
    void ping() override;
    void cancel() override;

    CloudAWS *cloud() const { return m_cloud; }

private:
    CloudAWS *m_cloud;
};
