#pragma once

#include "HidInterfaceMatcher.h"
#include "VirtualAdapter.h"

#include <QList>
#include <QObject>
#include <memory>
#include <mutex>

// The simulated USB bus: the adapters plugged in right now. Thread-safe; the signals are
// emitted on the thread that plugged or unplugged.
class VirtualBus : public QObject
{
    Q_OBJECT
public:
    using AdapterPtr = std::shared_ptr<VirtualAdapter>;

    explicit VirtualBus(QObject *parent = nullptr);

    // Returns the adapter's id on this bus (never 0).
    quint64 plug(AdapterPtr adapter);
    // Unplugs by id; false when no such adapter is plugged.
    bool unplug(quint64 id);
    // Unplugs the most recently plugged adapter; 0 when the bus is empty.
    quint64 unplugLast();

    bool isPlugged(quint64 id) const;
    AdapterPtr adapter(quint64 id) const;
    QList<quint64> ids() const;

    // The HID interfaces of all plugged adapters; each path is "sim:<id>:<interface>".
    QVector<HidInterfaceInfo> enumerate() const;
    // The adapter id named by an enumeration path, or 0.
    static quint64 idFromPath(const QByteArray &path);

signals:
    void plugged(quint64 id, double vid, double pid);
    void unplugged(quint64 id, double vid, double pid);

private:
    struct Entry
    {
        quint64 id;
        AdapterPtr adapter;
    };

    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    quint64 m_nextId = 1;
};
