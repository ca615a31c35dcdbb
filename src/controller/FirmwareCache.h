#pragma once

#include <QJsonObject>
#include <QString>

class FirmwareStore;

// The per-user folder of downloaded firmware files, one file per adapter and version:
// "<folder>/<vendor id>/<product id>/<version>.rfw". A file is only ever handed out when its
// MD5 digest equals the catalog entry's checksum.
class FirmwareCache
{
public:
    enum Outcome {
        Cached,           // the file already there matches the checksum; no network access
        Downloaded,       // fetched, verified and stored
        InvalidEntry,     // version, name or checksum unfit to name a file or verify one
        DownloadFailed,   // the store returned nothing
        ChecksumMismatch, // the downloaded bytes are not the file the catalog describes
        SaveFailed        // verified bytes could not be stored in the cache
    };

    explicit FirmwareCache(const QString &folder = defaultFolder());

    // The framework's per-user cache location of this application.
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    // Cache path of a version for an adapter; empty when the version is not a plain dotted
    // version or the ids are not USB ids, so that no path can leave the folder.
    QString pathFor(double vendorId, double productId, const QString &version) const;

    // Makes sure the file of a catalog entry is in the cache and sets path to it. Only a
    // Cached or Downloaded outcome leaves a usable file at path.
    Outcome fetch(const QJsonObject &entry, double vendorId, double productId, FirmwareStore &store,
                  QString *path) const;

private:
    bool isInside(const QString &path) const;

    QString m_folder;
};
