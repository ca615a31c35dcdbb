#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

// Records a signal's arguments on the thread that owns the log (the test's GUI thread). Unlike
// QSignalSpy, which appends on the emitting thread, a signal from a worker arrives here queued,
// so the test reads the log without racing the worker. Deliveries need the event loop
// (QTRY_*, QCoreApplication::processEvents()).
class SignalLog
{
public:
    template <typename Sender, typename... Args>
    SignalLog(Sender *sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(sender, signal, &m_context,
                         [this](Args... args) { m_entries.append(QList<QVariant>{QVariant::fromValue(args)...}); });
    }

    const QList<QList<QVariant>> &entries() const { return m_entries; }
    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<QVariant> &last() const { return m_entries.last(); }
    void clear() { m_entries.clear(); }

private:
    QObject m_context;
    QList<QList<QVariant>> m_entries;
};
