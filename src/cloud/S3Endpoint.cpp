/*
 * Builds and checks endpoint descriptions and turns them into request URLs, Host header values and
 * TLS settings. Both factories always return an endpoint; any problem goes into the error text,
 * and only an empty text makes the endpoint valid, so callers check isValid before use. fromHost
 * keeps the default https scheme, virtual-hosted addressing and no port, while fromUrl takes all
 * of these from its arguments. The URL builders and the Host builders agree on the host:
 * bucket-prefixed for virtual-hosted, plain for path style, with the port added only when one is
 * set.
 */
#include "S3Endpoint.h"

#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

// Dot-separated labels of a host name, or an empty list when one of them is empty.
QStringList labelsOf(const QString &host)
{
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        // A leading, trailing or doubled dot makes an empty label. For example, "s3.example."
        // gives an empty list.
        if (label.isEmpty())
            return {};
    }
    return labels;
}

} // namespace

S3Endpoint S3Endpoint::fromHost(const QString &host)
{
    S3Endpoint endpoint;
    endpoint.m_host = host;
    const QStringList labels = labelsOf(host);
    // A slash or colon means a scheme, path or port, and this bare-host form takes none of them.
    if (host.contains(QLatin1Char('/')) || host.contains(QLatin1Char(':'))) {
        endpoint.m_error = QStringLiteral("Endpoint \"%1\" must be a bare host name").arg(host);
    } else if (labels.size() < 2) {
        endpoint.m_error =
            QStringLiteral("Endpoint host \"%1\" needs at least two dot-separated labels").arg(host);
    } else {
        // For example, "s3.eu-west-1.amazonaws.com" gives the region "eu-west-1". Clearing the
        // error is needed because the default text is "No endpoint configured".
        endpoint.m_region = labels.at(1).toLatin1();
        endpoint.m_error.clear();
    }
    return endpoint;
}

S3Endpoint S3Endpoint::fromUrl(const QString &url, const QString &region, Addressing addressing,
                               const QList<QSslCertificate> &caCertificates)
{
    S3Endpoint endpoint;
    const QUrl parsed(url, QUrl::StrictMode);
    endpoint.m_scheme = parsed.scheme();
    endpoint.m_host = parsed.host();
    // port() is -1 when the URL names no port, and authority treats -1 as "leave the port out".
    endpoint.m_port = parsed.port();
    endpoint.m_region = region.toLatin1();
    endpoint.m_addressing = addressing;
    endpoint.m_caCertificates = caCertificates;
    if (!parsed.isValid() || (endpoint.m_scheme != QLatin1String("http")
                              && endpoint.m_scheme != QLatin1String("https"))) {
        endpoint.m_error = QStringLiteral("Endpoint \"%1\" is not an http or https URL").arg(url);
    } else if (endpoint.m_host.isEmpty()) {
        endpoint.m_error = QStringLiteral("Endpoint \"%1\" has no host").arg(url);
    } else if (!parsed.path().isEmpty() && parsed.path() != QLatin1String("/")) {
        endpoint.m_error = QStringLiteral("Endpoint \"%1\" must not have a path").arg(url);
    } else if (region.isEmpty()) {
        endpoint.m_error = QStringLiteral("Endpoint \"%1\" has no signing region").arg(url);
    } else {
        // Clearing the default error text is what marks the endpoint valid.
        endpoint.m_error.clear();
    }
    return endpoint;
}

QString S3Endpoint::authority(const QString &host) const
{
    // For example, port 9000 and host "store.example" give "store.example:9000".
    if (m_port < 0)
        return host;
    return host + QLatin1Char(':') + QString::number(m_port);
}

QByteArray S3Endpoint::endpointHost() const
{
    return authority(m_host).toLatin1();
}

QUrl S3Endpoint::locationUrl(const QByteArray &bucket) const
{
    QUrl url;
    url.setScheme(m_scheme);
    url.setHost(m_host);
    url.setPort(m_port);
    // DecodedMode takes the bucket text as it is and leaves the escaping to QUrl.
    url.setPath(QLatin1Char('/') + QString::fromLatin1(bucket), QUrl::DecodedMode);
    url.setQuery(QStringLiteral("location"));
    return url;
}

QUrl S3Endpoint::objectUrl(const QByteArray &bucket, const QString &key) const
{
    QUrl url;
    url.setScheme(m_scheme);
    url.setPort(m_port);
    if (m_addressing == VirtualHosted) {
        url.setHost(QString::fromLatin1(bucket) + QLatin1Char('.') + m_host);
        url.setPath(QLatin1Char('/') + key, QUrl::DecodedMode);
    } else {
        url.setHost(m_host);
        url.setPath(QLatin1Char('/') + QString::fromLatin1(bucket) + QLatin1Char('/') + key,
                    QUrl::DecodedMode);
    }
    return url;
}

QByteArray S3Endpoint::objectHost(const QByteArray &bucket) const
{
    if (m_addressing == PathStyle)
        return endpointHost();
    // This must give the same host that objectUrl puts in the URL, because the Host header is
    // signed.
    return authority(QString::fromLatin1(bucket) + QLatin1Char('.') + m_host).toLatin1();
}

void S3Endpoint::applyTls(QNetworkRequest &request) const
{
    // Plain http requests keep their default settings.
    if (m_scheme != QLatin1String("https"))
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The extra certificates are added to the default trust store; they do not replace it.
    if (!m_caCertificates.isEmpty())
        tls.addCaCertificates(m_caCertificates);
    request.setSslConfiguration(tls);
}
