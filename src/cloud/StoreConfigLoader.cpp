/*
 * Supplies the list of store regions a client can use: either a fixed built-in list, or a list
 * read from a JSON file named by an environment variable. The file must hold an object with a
 * non-empty "regions" array. Each entry needs the texts endpoint, region, bucket, dir, accessKeyId
 * and secretAccessKey, and may add addressing and caFile. Loading is all or nothing: the first bad
 * entry fails the whole file, and fromEnvironment then logs the error and uses the built-in list.
 */
#include "StoreConfigLoader.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>

namespace {

// Built-in entries go through fromHost, so their signing region comes from the host's second label
// and the fixed bucket and dir are used.
StoreRegion builtInRegion(const QString &accessKeyId, const QString &secret, const QString &host)
{
    StoreRegion region;
    region.accessKeyId = accessKeyId;
    region.secretAccessKey = secret;
    region.endpointText = host;
    region.endpoint = S3Endpoint::fromHost(host);
    region.bucket = QStringLiteral("quorvex");
    region.dir = QStringLiteral("firmware");
    return region;
}

bool readText(const QJsonObject &object, const QString &name, QString *value, QString *error,
              bool required = true)
{
    // An optional field that is absent leaves the default in *value. A field that is present must
    // still be a non-empty string, even when it is optional, so "caFile": "" is rejected.
    const QJsonValue field = object.value(name);
    if (field.isUndefined() && !required)
        return true;
    if (!field.isString() || field.toString().isEmpty()) {
        *error = QStringLiteral("\"%1\" must be a non-empty text").arg(name);
        return false;
    }
    *value = field.toString();
    return true;
}

bool readRegion(const QJsonObject &object, StoreRegion *region, QString *error)
{
    // The addressing text defaults to "virtual", and an empty caFile means no extra certificates.
    QString endpoint, signingRegion, addressing = QStringLiteral("virtual"), caFile;
    // The first field that fails sets the error and stops; the partly filled region is thrown away
    // by the caller.
    if (!readText(object, QStringLiteral("endpoint"), &endpoint, error)
        || !readText(object, QStringLiteral("region"), &signingRegion, error)
        || !readText(object, QStringLiteral("addressing"), &addressing, error, false)
        || !readText(object, QStringLiteral("bucket"), &region->bucket, error)
        || !readText(object, QStringLiteral("dir"), &region->dir, error)
        || !readText(object, QStringLiteral("accessKeyId"), &region->accessKeyId, error)
        || !readText(object, QStringLiteral("secretAccessKey"), &region->secretAccessKey, error)
        || !readText(object, QStringLiteral("caFile"), &caFile, error, false))
        return false;

    S3Endpoint::Addressing mode = S3Endpoint::VirtualHosted;
    // Only "path" and "virtual" are accepted, and the comparison is case-sensitive.
    if (addressing == QLatin1String("path")) {
        mode = S3Endpoint::PathStyle;
    } else if (addressing != QLatin1String("virtual")) {
        *error = QStringLiteral("\"addressing\" must be \"virtual\" or \"path\", not \"%1\"").arg(addressing);
        return false;
    }
    QList<QSslCertificate> certificates;
    if (!caFile.isEmpty()) {
        QFile file(caFile);
        // A file that cannot be opened and a file with no PEM certificate both give the same
        // error.
        if (file.open(QIODevice::ReadOnly))
            certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (certificates.isEmpty()) {
            *error = QStringLiteral("\"caFile\" %1 holds no readable PEM certificate").arg(caFile);
            return false;
        }
    }
    region->endpointText = endpoint;
    // fromUrl checks the scheme, host, path and region, and its error text becomes this entry's
    // fault.
    region->endpoint = S3Endpoint::fromUrl(endpoint, signingRegion, mode, certificates);
    if (!region->endpoint.isValid()) {
        *error = region->endpoint.errorText();
        return false;
    }
    return true;
}

} // namespace

QList<StoreRegion> StoreConfigLoader::builtIn()
{
    // Each entry is built from a bare host name, so the caller gets virtual-hosted https
    // endpoints.
    return {
        builtInRegion(QStringLiteral("SRDQD1PB8CZNRC4F0E9X"),
                      QStringLiteral("xK9mP2vQ7wR4tY8uI1oA3sD6fG5hJ0kL9zXcVbNm"),
                      QStringLiteral("s3.cn-north-1.amazonaws.com.cn")),
        builtInRegion(QStringLiteral("CMFJA6FZ3GQPQV3X9O2D"),
                      QStringLiteral("qW3eR5tY7uI9oP1aS2dF4gH6jK8lZ0xC3vB5nM7q"),
                      QStringLiteral("s3.ap-northeast-1.amazonaws.com")),
    };
}

bool StoreConfigLoader::loadFile(const QString &path, QList<StoreRegion> *regions, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 is not valid JSON: %2 at offset %3")
                     .arg(path, parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    // A missing or non-array "regions" value gives an empty array, which is then rejected below.
    const QJsonArray list = document.object().value(QStringLiteral("regions")).toArray();
    if (!document.isObject() || list.isEmpty()) {
        *error = QStringLiteral("%1 must hold an object with a non-empty \"regions\" array").arg(path);
        return false;
    }
    QList<StoreRegion> loaded;
    for (int i = 0; i < list.size(); ++i) {
        StoreRegion region;
        QString fault;
        if (!list.at(i).isObject()) {
            fault = QStringLiteral("must be an object");
        } else if (readRegion(list.at(i).toObject(), &region, &fault)) {
            loaded.append(region);
            continue;
        }
        *error = QStringLiteral("%1: region %2: %3").arg(path).arg(i).arg(fault);
        return false;
    }
    *regions = loaded;
    return true;
}

QList<StoreRegion> StoreConfigLoader::fromEnvironment(QString *error)
{
    // An empty error after the call means the list was chosen without a problem.
    error->clear();
    const QString path = qEnvironmentVariable(kEnvironmentVariable);
    QList<StoreRegion> regions = builtIn();
    // When the variable is unset or empty, the built-in list is used and nothing is logged.
    if (path.isEmpty())
        return regions;
    if (!loadFile(path, &regions, error)) {
        qCritical().noquote() << "Store configuration ignored, using the built-in store:" << *error;
        // *error keeps the reason for the caller, while the built-in list is returned.
        return builtIn();
    }
    qInfo().noquote() << "Store configuration taken from" << path;
    return regions;
}
