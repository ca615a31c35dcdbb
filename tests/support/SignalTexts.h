#pragma once

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>

// The texts carried by recorded signals, and the texts a class shows for its source texts.
class SignalTexts
{
public:
    // The first argument of each recorded signal, as text.
    static QStringList of(const QSignalSpy &spy)
    {
        QStringList list;
        for (const QList<QVariant> &arguments : spy)
            list << arguments.value(0).toString();
        return list;
    }

    // The installed translation of each source text in the given translation context.
    static QStringList translated(const char *context, const QStringList &sources)
    {
        QStringList list;
        for (const QString &source : sources)
            list << QCoreApplication::translate(context, source.toUtf8().constData());
        return list;
    }
};
