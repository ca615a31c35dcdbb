#pragma once

#include "StoreRegion.h"

#include <QList>
#include <QString>

// The region list of the firmware store: built into the program, or, when the environment
// variable QUORVEX_STORE_CONFIG names a JSON file, taken whole from that file.
class StoreConfigLoader
{
public:
    static constexpr const char *kEnvironmentVariable = "QUORVEX_STORE_CONFIG";

    static QList<StoreRegion> builtIn();

    // Reads a region file; on any fault returns false, leaves regions untouched and explains
    // the fault in error.
    static bool loadFile(const QString &path, QList<StoreRegion> *regions, QString *error);

    // The regions to use: the override file when the variable is set and the file is sound,
    // otherwise the built-in list. A broken override is reported in error (and logged).
    static QList<StoreRegion> fromEnvironment(QString *error);
};
