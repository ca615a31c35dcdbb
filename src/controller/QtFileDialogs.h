#pragma once

#include "FileDialogs.h"

// The framework's standard modal file dialogs, without a parent window or extra options.
class QtFileDialogs : public FileDialogs
{
public:
    QString openFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override;
};
