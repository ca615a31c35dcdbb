/*
 * Shows the framework's standard open and save dialogs with no parent window and returns the
 * chosen path.
 */
#include "QtFileDialogs.h"

#include <QFileDialog>

QString QtFileDialogs::openFile(const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
}

QString QtFileDialogs::saveFile(const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getSaveFileName(nullptr, caption, folder, filter);
}
