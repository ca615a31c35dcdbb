/*
 * Keeps the list of plugged adapters under one mutex, hands out ids, and turns that list into HID
 * enumeration entries whose paths idFromPath reads back. Signals are emitted after the lock is
 * released.
 */
#include "VirtualBus.h"

#include <QList>

VirtualBus::VirtualBus(QObject *parent) : QObject(parent) {}

quint64 VirtualBus::plug(AdapterPtr adapter)
{
    // A null adapter gets id 0 and no signal.
    if (!adapter)
        return 0;
    quint64 id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ids start at 1 and only grow, so an unplugged adapter's id is never reused.
        id = m_nextId++;
        m_entries.append({id, adapter});
    }
    // Emitting outside the lock lets slots call back into the bus without deadlocking on the
    // non-recursive mutex.
    emit plugged(id, adapter->vendorId(), adapter->productId());
    return id;
}

bool VirtualBus::unplug(quint64 id)
{
    AdapterPtr removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries.at(i).id == id) {
                removed = m_entries.takeAt(i).adapter;
                break;
            }
        }
    }
    if (!removed)
        return false;
    emit unplugged(id, removed->vendorId(), removed->productId());
    return true;
}

quint64 VirtualBus::unplugLast()
{
    quint64 id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_entries.isEmpty())
            id = m_entries.last().id;
    }
    // If another thread unplugs the adapter between the two steps, unplug fails and 0 is returned.
    return id && unplug(id) ? id : 0;
}

bool VirtualBus::isPlugged(quint64 id) const
{
    return adapter(id) != nullptr;
}

VirtualBus::AdapterPtr VirtualBus::adapter(quint64 id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry &entry : m_entries) {
        if (entry.id == id)
            return entry.adapter;
    }
    return nullptr;
}

QList<quint64> VirtualBus::ids() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<quint64> result;
    for (const Entry &entry : m_entries)
        result.append(entry.id);
    return result;
}

QVector<HidInterfaceInfo> VirtualBus::enumerate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVector<HidInterfaceInfo> result;
    for (const Entry &entry : m_entries) {
        const VirtualAdapter &a = *entry.adapter;
        const int count = qMax(1, a.interfaceCount());
        for (int i = 0; i < count; ++i) {
            // A composite adapter gets one entry per interface, numbered from 0: id 3 with two
            // interfaces yields sim:3:0 and sim:3:1.
            const int number = count == 1 ? a.interfaceNumber() : i;
            const QByteArray path = "sim:" + QByteArray::number(entry.id) + ':' + QByteArray::number(number);
            result.append({path, a.vendorId(), a.productId(), number});
        }
    }
    return result;
}

quint64 VirtualBus::idFromPath(const QByteArray &path)
{
    const QList<QByteArray> parts = path.split(':');
    if (parts.size() != 3 || parts.at(0) != "sim")
        return 0;
    // A middle field that is not a number converts to 0.
    return parts.at(1).toULongLong();
}
