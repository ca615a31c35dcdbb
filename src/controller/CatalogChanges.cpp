/*
 * Turns the controller's catalog requests into queued tasks. When a task runs, it reads the
 * controller's kept catalog and applies one change with a fresh CatalogAdministration over the
 * shared store. It then stores the resulting catalog back into the controller according to the
 * outcome and passes the change kind and outcome to the report hook. The model key is checked
 * before queuing, so an unknown model is only logged: no task runs, no busy flag is raised and
 * nothing is reported.
 */
#include "CatalogChanges.h"

#include "FirmwareCatalog.h"
#include "FirmwareManage.h"
#include "Global.h"
#include "OperationQueue.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>

namespace {
QString now()
{
    // Local time, 24-hour clock, to the second; it becomes the entry's datetime.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
}

CatalogChanges::CatalogChanges(FirmwareManage &controller, OperationQueue &operations, FirmwareStore &store,
                               Report report)
    : m_controller(controller)
    , m_operations(operations)
    , m_store(store)
    , m_report(std::move(report))
{
}

QString CatalogChanges::modelKey(const char *operation, int device)
{
    // Callers pass the 0-based model number and the catalog table counts from 1, hence the +1.
    const QString key = FirmwareCatalog::modelKey(device + 1);
    if (key.isEmpty())
        qWarning() << operation << "ignored model" << device;
    return key;
}

void CatalogChanges::run(std::function<void()> change)
{
    m_operations.run([this, change = std::move(change)] {
        // The busy flag is raised and lowered inside the task, so it spans the store round-trips
        // and not the time spent waiting in the queue.
        m_controller.set_busying(true);
        change();
        m_controller.set_busying(false);
    });
}

void CatalogChanges::upload(int device, const QString &changLog)
{
    const QString key = modelKey("FirmwareManage::uploadFirmware", device);
    if (key.isEmpty())
        return;
    run([this, key, changLog] {
        // Read inside the task so it sees the catalog that earlier queued changes left.
        QJsonObject catalog = m_controller.allFirmwareInformation().toJsonObject();
        bool fetched = false;
        // The file is read when the task runs, not when it is queued; an empty result is reported
        // as FileEmpty.
        const QByteArray file = Global::instance()->readFile(m_controller.localFirmwarePath());
        const CatalogAdministration::Outcome outcome = CatalogAdministration(m_store).upload(
            &catalog, &fetched, key, m_controller.localFirmwareVersion(), file, changLog, now());
        // A downloaded catalog is kept even when the write failed, so the next change starts from
        // it instead of downloading again.
        if (fetched || outcome == CatalogAdministration::Done)
            m_controller.set_allFirmwareInformation(QVariant(catalog));
        m_report(Upload, outcome);
    });
}

void CatalogChanges::edit(int device, const QString &checksum, const QString &changLog)
{
    const QString key = modelKey("FirmwareManage::editFirmware", device);
    if (key.isEmpty())
        return;
    run([this, key, checksum, changLog] {
        QJsonObject catalog = m_controller.allFirmwareInformation().toJsonObject();
        const CatalogAdministration::Outcome outcome = CatalogAdministration(m_store).edit(
            &catalog, key, checksum, m_controller.localFirmwareVersion(), changLog, now());
        if (outcome == CatalogAdministration::Done)
            m_controller.set_allFirmwareInformation(QVariant(catalog));
        m_report(Edit, outcome);
    });
}

void CatalogChanges::remove(int device, const QString &checksum)
{
    const QString key = modelKey("FirmwareManage::removeFirmware", device);
    if (key.isEmpty())
        return;
    run([this, key, checksum] {
        QJsonObject catalog = m_controller.allFirmwareInformation().toJsonObject();
        const CatalogAdministration::Outcome outcome = CatalogAdministration(m_store).remove(&catalog, key, checksum);
        if (outcome == CatalogAdministration::Done)
            m_controller.set_allFirmwareInformation(QVariant(catalog));
        m_report(Remove, outcome);
    });
}

void CatalogChanges::reorder(const QStringList &checksums)
{
    run([this, checksums] {
        QJsonObject catalog = m_controller.allFirmwareInformation().toJsonObject();
        const CatalogAdministration::Outcome outcome = CatalogAdministration(m_store).reorder(&catalog, checksums);
        // A new order is kept even when the store did not take it.
        if (outcome != CatalogAdministration::CatalogUnavailable)
            m_controller.set_allFirmwareInformation(QVariant(catalog));
        m_report(Reorder, outcome);
    });
}
