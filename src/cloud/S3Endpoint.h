#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QNetworkRequest;

// Where and how a client reaches its S3 service: scheme, host and port, whether the bucket
// goes into the host name (virtual-hosted) or the first path segment (path style), the
// region that signs the bucket-location request, and extra certificates to trust.
class S3Endpoint
{
public:
    enum Addressing { VirtualHosted, PathStyle };

    S3Endpoint() = default;

    // A bare host name as Amazon S3 names its regional endpoints: HTTPS, virtual-hosted, the
    // region being the host's second dot-separated label.
    static S3Endpoint fromHost(const QString &host);
    // An endpoint URL (scheme, host, optional port) with an explicit signing region.
    static S3Endpoint fromUrl(const QString &url, const QString &region, Addressing addressing,
                              const QList<QSslCertificate> &caCertificates = {});

    bool isValid() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

    // Value of the Host header for requests on the endpoint itself, with a non-default port.
    QByteArray endpointHost() const;
    QByteArray signingRegion() const { return m_region; }
    Addressing addressing() const { return m_addressing; }

    QUrl locationUrl(const QByteArray &bucket) const;
    QUrl objectUrl(const QByteArray &bucket, const QString &key) const;
    QByteArray objectHost(const QByteArray &bucket) const;

    // Peer verification on, plus this endpoint's own certificates if it has any.
    void applyTls(QNetworkRequest &request) const;

private:
    QString authority(const QString &host) const;

    QString m_scheme = QStringLiteral("https");
    QString m_host;
    int m_port = -1;
    QByteArray m_region;
    Addressing m_addressing = VirtualHosted;
    QList<QSslCertificate> m_caCertificates;
    QString m_error = QStringLiteral("No endpoint configured");
};
