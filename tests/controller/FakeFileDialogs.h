/*
 * Both dialog overrides go through one helper, so open and save share a single queue of answers,
 * used first in first out.
 */
#pragma once

#include "FileDialogs.h"

#include <QList>
#include <QString>

// Answers each dialog with the path the test queued ("" = cancel) and records what was shown.
class FakeFileDialogs : public FileDialogs
{
public:
    struct Shown
    {
        bool save;
        QString caption;
        QString folder;
        QString filter;
    };

    QString openFile(const QString &caption, const QString &folder, const QString &filter) override
    {
        return answer(false, caption, folder, filter);
    }
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override
    {
        return answer(true, caption, folder, filter);
    }

    QList<QString> answers;
    QList<Shown> shown;

private:
    QString answer(bool save, const QString &caption, const QString &folder, const QString &filter)
    {
        shown.append({save, caption, folder, filter});
        // An empty queue answers with a null string, so a dialog the test did not prepare acts as
        // a cancel.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};
