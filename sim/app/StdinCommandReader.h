#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Reads operator commands from standard input, one per line, without blocking the event loop.
class StdinCommandReader : public QObject
{
    Q_OBJECT
public:
    explicit StdinCommandReader(QObject *parent = nullptr);

signals:
    void lineRead(const QString &line);
    void finished();

private:
    void onReadable();

    QSocketNotifier *m_notifier;
    QByteArray m_buffer;
};
