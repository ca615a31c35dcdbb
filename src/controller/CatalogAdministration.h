#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class FirmwareStore;

// The maintainer's catalog changes against the store: each one changes a copy of the kept
// catalog and writes the whole catalog back as "index.json". The kept catalog (in/out
// argument) only takes a change that the store has accepted, except for a reorder, whose new
// order is kept either way. A catalog is never written that was built from nothing.
class CatalogAdministration
{
public:
    enum Outcome {
        Done,
        Nothing,            // no kept catalog to change; nothing was sent
        FileEmpty,          // the firmware file to upload is empty or unreadable
        Refused,            // a version that cannot name a store object, or no such model
        FileNotStored,      // the firmware file did not reach every region
        CatalogUnavailable, // no catalog to start from could be obtained
        CatalogNotStored,   // the catalog write-back failed
        EntryNotFound       // no entry of the model has the checksum; nothing was sent
    };

    explicit CatalogAdministration(FirmwareStore &store);

    // Stores the file as "<model>_v<version>.bin" and puts its entry first. When the kept
    // catalog is empty it is downloaded first; fetched tells whether that replaced *catalog.
    Outcome upload(QJsonObject *catalog, bool *fetched, const QString &modelKey, const QString &version,
                   const QByteArray &file, const QString &info, const QString &now);
    Outcome edit(QJsonObject *catalog, const QString &modelKey, const QString &checksum, const QString &version,
                 const QString &info, const QString &now);
    Outcome remove(QJsonObject *catalog, const QString &modelKey, const QString &checksum);
    Outcome reorder(QJsonObject *catalog, const QStringList &checksums);

private:
    bool writeBack(const QJsonObject &catalog);

    FirmwareStore &m_store;
};
