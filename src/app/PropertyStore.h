#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QObject>

// The one pattern behind every QML-facing property: a member, a reader, a setter that stores
// and notifies only on a real change. Workers on pool threads and the GUI thread both read
// and write these members, so each object keeps one PropertyStore whose lock guards its
// property members. The notify signal is emitted after the lock is released, on the calling
// thread; receivers on the GUI thread (pages, the controller's own handlers) get it queued,
// in the order the values were stored.
class PropertyStore
{
public:
    template <typename T>
    T get(const T &field) const
    {
        QMutexLocker lock(&m_mutex);
        return field;
    }

    // Stores value in field and emits signal(value) when it differs; returns whether it did.
    template <typename Owner, typename T, typename V, typename... SignalArgs>
    bool set(Owner *owner, T &field, const V &value, void (Owner::*signal)(SignalArgs...))
    {
        {
            QMutexLocker lock(&m_mutex);
            if (field == value)
                return false;
            field = value;
        }
        emit (owner->*signal)(value);
        return true;
    }

private:
    mutable QMutex m_mutex;
};
