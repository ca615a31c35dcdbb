/*
 * Applies the maintainer's catalog changes through a FirmwareStore. Each change checks its input,
 * changes a copy of the kept catalog with CatalogEditor and writes the whole object back as
 * index.json through writeBack. Only upload can start without a kept catalog: it downloads the
 * stored one first. With an empty kept catalog, edit and remove return Nothing and reorder returns
 * CatalogUnavailable. The caller's catalog takes the copy only after the store accepted the write,
 * except for reorder, which sorts it in place.
 */
#include "CatalogAdministration.h"

#include "CatalogEditor.h"
#include "FirmwareCatalog.h"
#include "FirmwareStore.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>

namespace {
const char *const kCatalogName = "index.json";
}

CatalogAdministration::CatalogAdministration(FirmwareStore &store)
    : m_store(store)
{
}

bool CatalogAdministration::writeBack(const QJsonObject &catalog)
{
    // Sends the whole catalog in compact form with an empty header list, so a change to one model
    // rewrites every model.
    return m_store.upload(QString::fromLatin1(kCatalogName), CatalogEditor::serialize(catalog), QStringList());
}

CatalogAdministration::Outcome CatalogAdministration::upload(QJsonObject *catalog, bool *fetched,
                                                             const QString &modelKey, const QString &version,
                                                             const QByteArray &file, const QString &info,
                                                             const QString &now)
{
    *fetched = false;
    if (file.isEmpty())
        return FileEmpty;
    if (modelKey.isEmpty() || !FirmwareCatalog::isPlainVersion(version)) {
        qWarning() << "CatalogAdministration::upload refused version" << version << "for model" << modelKey;
        return Refused;
    }
    // Lowercase hex MD5 of the bytes, as toHex produces it; it becomes the entry's checksum, which
    // FirmwareCache later compares downloads against.
    const QString checksum = QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex());
    const QString name = CatalogEditor::objectName(modelKey, version);
    // The firmware object is stored before the catalog is touched, so a failure here leaves the
    // catalog unchanged and unsent.
    if (!m_store.upload(name, file, QStringList()))
        return FileNotStored;

    // Only here is an empty kept catalog filled, from the stored index.json; fetched lets the
    // caller keep it even when the later write fails.
    if (catalog->isEmpty()) {
        const QByteArray document = m_store.download(QString::fromLatin1(kCatalogName));
        const QJsonDocument json = QJsonDocument::fromJson(document);
        if (!json.isObject()) {
            // Writing now would replace the stored catalog with this one entry.
            qWarning() << "CatalogAdministration::upload could not obtain the catalog";
            return CatalogUnavailable;
        }
        *catalog = json.object();
        *fetched = true;
    }
    // Work on a copy so that a failed write leaves *catalog as it was.
    QJsonObject changed = *catalog;
    // The new entry goes first in the model's array, and its download name is the object stored
    // above.
    CatalogEditor::prepend(&changed, modelKey, CatalogEditor::makeEntry(version, info, now, checksum, name));
    if (!writeBack(changed))
        return CatalogNotStored;
    *catalog = changed;
    return Done;
}

CatalogAdministration::Outcome CatalogAdministration::edit(QJsonObject *catalog, const QString &modelKey,
                                                           const QString &checksum, const QString &version,
                                                           const QString &info, const QString &now)
{
    if (catalog->isEmpty())
        return Nothing;
    if (modelKey.isEmpty() || !FirmwareCatalog::isPlainVersion(version)) {
        qWarning() << "CatalogAdministration::edit refused version" << version << "for model" << modelKey;
        return Refused;
    }
    QJsonObject changed = *catalog;
    // An entry removed meanwhile (by another maintainer, say) is not an edit done.
    if (!CatalogEditor::edit(&changed, modelKey, checksum, version, info, now,
                             CatalogEditor::objectName(modelKey, version))) {
        qWarning() << "CatalogAdministration::edit found no entry" << checksum << "for model" << modelKey;
        return EntryNotFound;
    }
    if (!writeBack(changed))
        return CatalogNotStored;
    *catalog = changed;
    return Done;
}

CatalogAdministration::Outcome CatalogAdministration::remove(QJsonObject *catalog, const QString &modelKey,
                                                             const QString &checksum)
{
    if (catalog->isEmpty())
        return Nothing;
    if (modelKey.isEmpty())
        return Refused;
    QJsonObject changed = *catalog;
    if (!CatalogEditor::remove(&changed, modelKey, checksum)) {
        qWarning() << "CatalogAdministration::remove found no entry" << checksum << "for model" << modelKey;
        return EntryNotFound;
    }
    if (!writeBack(changed))
        return CatalogNotStored;
    *catalog = changed;
    return Done;
}

CatalogAdministration::Outcome CatalogAdministration::reorder(QJsonObject *catalog, const QStringList &checksums)
{
    if (catalog->isEmpty())
        return CatalogUnavailable;
    // The kept catalog is sorted before the write, so the caller sees the new order whatever the
    // write returns.
    CatalogEditor::reorder(catalog, checksums);
    return writeBack(*catalog) ? Done : CatalogNotStored;
}
