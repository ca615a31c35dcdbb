/*
 * Edits a QJsonObject that maps each model key to an array of entry objects. Each function reads
 * the model's array out, changes that copy and inserts it back, because QJsonObject::value returns
 * a copy and not a reference into the object.
 */
#include "CatalogEditor.h"

#include "FirmwareCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace {
int findByChecksum(const QJsonArray &entries, const QString &checksum)
{
    // Both sides are lowercased, so "ABCD" and "abcd" match; the first match wins and -1 means
    // none.
    const QString wanted = checksum.toLower();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toObject().value("checksum").toString().toLower() == wanted)
            return i;
    }
    return -1;
}
}

QJsonObject CatalogEditor::makeEntry(const QString &version, const QString &info, const QString &datetime,
                                     const QString &checksum, const QString &download)
{
    // url is written empty; FirmwareCache fetches by the download name.
    return QJsonObject{{"version", version}, {"url", QString()},        {"info", info},
                       {"datetime", datetime}, {"checksum", checksum}, {"download", download}};
}

void CatalogEditor::prepend(QJsonObject *catalog, const QString &modelKey, const QJsonObject &entry)
{
    QJsonArray entries = catalog->value(modelKey).toArray();
    entries.prepend(entry);
    catalog->insert(modelKey, entries);
}

bool CatalogEditor::edit(QJsonObject *catalog, const QString &modelKey, const QString &checksum,
                         const QString &version, const QString &info, const QString &datetime,
                         const QString &download)
{
    QJsonArray entries = catalog->value(modelKey).toArray();
    const int index = findByChecksum(entries, checksum);
    if (index >= 0) {
        QJsonObject entry = entries.at(index).toObject();
        entry["version"] = version;
        entry["info"] = info;
        entry["datetime"] = datetime;
        // download follows the new version, so it names the object that upload stored for that
        // version; checksum is left as it was.
        entry["download"] = download;
        entries.replace(index, entry);
    }
    // Inserted back even without a match, so a missing model key becomes an empty array in this
    // copy.
    catalog->insert(modelKey, entries);
    return index >= 0;
}

bool CatalogEditor::remove(QJsonObject *catalog, const QString &modelKey, const QString &checksum)
{
    QJsonArray entries = catalog->value(modelKey).toArray();
    const int index = findByChecksum(entries, checksum);
    if (index >= 0)
        entries.removeAt(index);
    catalog->insert(modelKey, entries);
    return index >= 0;
}

void CatalogEditor::reorder(QJsonObject *catalog, const QStringList &checksums)
{
    // Walks model numbers from 1 until modelKey returns empty and inserts every key, even one with
    // no entries.
    for (int device = 1; !FirmwareCatalog::modelKey(device).isEmpty(); ++device) {
        const QString key = FirmwareCatalog::modelKey(device);
        const QJsonArray entries = catalog->value(key).toArray();
        std::vector<std::pair<int, QJsonValue>> ranked;
        ranked.reserve(size_t(entries.size()));
        for (const QJsonValue &entry : entries)
            ranked.emplace_back(int(checksums.indexOf(entry.toObject().value("checksum").toString())), entry);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QJsonArray sorted;
        for (const auto &item : ranked)
            sorted.append(item.second);
        catalog->insert(key, sorted);
    }
}

QByteArray CatalogEditor::serialize(const QJsonObject &catalog)
{
    return QJsonDocument(catalog).toJson(QJsonDocument::Compact);
}

QString CatalogEditor::objectName(const QString &modelKey, const QString &version)
{
    return QStringLiteral("%1_v%2.bin").arg(modelKey, version);
}
