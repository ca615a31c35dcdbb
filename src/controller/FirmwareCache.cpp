/*
 * Keeps verified firmware files in a cache folder, one per adapter. pathFor builds a path only
 * from USB ids and a plain version and checks that it stays under the folder. fetch reuses a
 * matching file, or downloads the catalog entry's object from a FirmwareStore, checks its MD5
 * against the entry's checksum and saves it.
 */
#include "FirmwareCache.h"

#include "FirmwareCatalog.h"
#include "FirmwareStore.h"
#include "Global.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
QString usbId(double id)
{
    // Accepts only whole numbers from 1 to 65535; 4660.0 gives "4660", while 4660.5, 0 or NaN give
    // an empty string.
    if (!(id > 0 && id <= 0xFFFF) || id != double(int(id)))
        return QString();
    return QString::number(int(id));
}
}

FirmwareCache::FirmwareCache(const QString &folder)
    : m_folder(QDir::cleanPath(folder))
{
}

QString FirmwareCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString FirmwareCache::pathFor(double vendorId, double productId, const QString &version) const
{
    const QString vid = usbId(vendorId);
    const QString pid = usbId(productId);
    if (m_folder.isEmpty() || vid.isEmpty() || pid.isEmpty() || !FirmwareCatalog::isPlainVersion(version))
        return QString();
    const QString path = QStringLiteral("%1/%2/%3/%4.rfw").arg(m_folder, vid, pid, version);
    return isInside(path) ? path : QString();
}

bool FirmwareCache::isInside(const QString &path) const
{
    // The trailing slash keeps a sibling such as "<folder>2/..." from counting as inside.
    return QDir::cleanPath(path).startsWith(m_folder + QLatin1Char('/'));
}

FirmwareCache::Outcome FirmwareCache::fetch(const QJsonObject &entry, double vendorId, double productId,
                                            FirmwareStore &store, QString *path) const
{
    const QString version = entry.value("version").toString();
    const QString name = entry.value("download").toString();
    const QString checksum = entry.value("checksum").toString();
    path->clear();
    const QString target = pathFor(vendorId, productId, version);
    if (target.isEmpty() || !FirmwareCatalog::isPlainFileName(name) || !FirmwareCatalog::isChecksum(checksum)) {
        qWarning() << "FirmwareCache::fetch refused catalog entry" << version << name << checksum;
        return InvalidEntry;
    }
    *path = target;

    Global *global = Global::instance();
    if (global->fileMatchesMd5(target, checksum))
        return Cached;

    const QByteArray data = store.download(name);
    if (data.isEmpty()) {
        qWarning() << "FirmwareCache::fetch download failed" << name;
        return DownloadFailed;
    }
    // Compared as lowercase hex, exactly as toHex gives it, with the entry's checksum.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    if (digest != checksum) {
        qWarning() << "FirmwareCache::fetch checksum mismatch" << name << digest << "expected" << checksum;
        // A stale file at the path is known not to match either; keep nothing.
        if (QFile::exists(target) && !QFile::remove(target))
            qWarning() << "FirmwareCache::fetch could not remove" << target;
        return ChecksumMismatch;
    }
    global->saveFile(target, data);
    // The saved file is checked again, so a failed or partial write is reported as SaveFailed
    // instead of Downloaded.
    if (!global->fileMatchesMd5(target, checksum)) {
        qWarning() << "FirmwareCache::fetch could not store" << target;
        return SaveFailed;
    }
    return Downloaded;
}
