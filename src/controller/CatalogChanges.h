#pragma once

#include "CatalogAdministration.h"

#include <QString>
#include <QStringList>

#include <functional>

class FirmwareManage;
class FirmwareStore;
class OperationQueue;

// The maintainer's catalog changes as the controller runs them: all four on the worker queue,
// so no two catalog writers ever interleave and the page is not frozen while the store
// answers. The controller's kept catalog takes what the store accepted; the outcome goes to
// the report hook.
class CatalogChanges
{
public:
    enum Change { Upload, Edit, Remove, Reorder };
    using Report = std::function<void(Change, CatalogAdministration::Outcome)>;

    CatalogChanges(FirmwareManage &controller, OperationQueue &operations, FirmwareStore &store, Report report);

    // device is the 0-based model number (0 K3, 1 M5, 2 T8).
    void upload(int device, const QString &changLog);
    void edit(int device, const QString &checksum, const QString &changLog);
    void remove(int device, const QString &checksum);
    void reorder(const QStringList &checksums);

private:
    // The catalog key of a model; empty (and logged) for a model outside the table.
    static QString modelKey(const char *operation, int device);
    // Runs a catalog change on the worker queue with busying raised around it.
    void run(std::function<void()> change);

    FirmwareManage &m_controller;
    OperationQueue &m_operations;
    FirmwareStore &m_store;
    Report m_report;
};
