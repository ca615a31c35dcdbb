/*
 * Every member takes one shared mutex, so the test thread and the controller's worker threads can
 * seed objects, switch reachability or the region index, and read the request logs at the same
 * time. Downloads and uploads log each name before deciding the result, so refused, unreachable
 * and cancelled calls are still counted. Held downloads block on one condition variable, which
 * holdDownloads and cancel wake.
 */
#pragma once

#include "FirmwareStore.h"

#include <QHash>
#include <condition_variable>
#include <mutex>
#include <QStringList>

// An in-memory store: objects by name, a region index the test sets, and a log of what was
// asked, safe to use from the controller's workers.
class FakeFirmwareStore : public FirmwareStore
{
public:
    int currentIndex() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_index;
    }

    QByteArray download(const QString &name) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Logged before the hold and the reachability check, so downloadCount also counts calls
        // that end up answering nothing.
        m_downloads << name;
        if (m_holdDownloads) {
            // m_waiting lets a test poll waitingDownloads until a worker is parked here before it
            // releases the hold or cancels.
            ++m_waiting;
            m_changed.notify_all();
            // The predicate is rechecked on every wakeup; m_cancelled is never reset, so once
            // cancel runs, every held or later download passes straight through.
            m_changed.wait(lock, [this] { return !m_holdDownloads || m_cancelled; });
            --m_waiting;
        }
        // A missing name also yields an empty array, the same answer an unreachable or cancelled
        // store gives.
        return m_reachable && !m_cancelled ? m_objects.value(name) : QByteArray();
    }

    bool upload(const QString &name, const QByteArray &data, const QStringList &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_uploads << name;
        // A refused or unreachable upload still shows up in uploads() and leaves any stored object
        // unchanged.
        if (!m_reachable || m_refusedUploads.contains(name))
            return false;
        m_objects.insert(name, data);
        return true;
    }

    void ping() override
    {
        // -2 means no change, the same sentinel setIndexAfterPing uses; with index 0 and
        // after-ping 1, the first ping emits currentIndexChanged(1) and later pings emit nothing
        // because the index already equals 1.
        int changedTo = -2;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_pings;
            if (m_indexAfterPing != -2 && m_indexAfterPing != m_index)
                changedTo = m_index = m_indexAfterPing;
        }
        // Emitted after the lock is released, so a slot that calls currentIndex() on this thread
        // does not block on the non-recursive mutex.
        if (changedTo != -2)
            emit currentIndexChanged(changedTo);
    }

    // Cancelled calls answer nothing, as a store cut off from the network.
    void cancel() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        m_changed.notify_all();
    }
    bool cancelled() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cancelled;
    }
    // Downloads wait, as on a slow network, until released or cancelled.
    void holdDownloads(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdDownloads = hold;
        m_changed.notify_all();
    }
    int waitingDownloads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }

    void setObject(const QString &name, const QByteArray &data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.insert(name, data);
    }
    void removeObject(const QString &name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.remove(name);
    }
    QByteArray object(const QString &name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_objects.value(name);
    }
    bool hasObject(const QString &name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_objects.contains(name);
    }
    // Uploads of this name fail from now on.
    void refuseUploads(const QString &name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refusedUploads << name;
    }
    QStringList uploads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_uploads;
    }
    void setReachable(bool reachable)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reachable = reachable;
    }
    void setIndex(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_index = index;
    }
    // The region a ping switches to (-2: ping keeps the current one).
    void setIndexAfterPing(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_indexAfterPing = index;
    }
    QStringList downloads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_downloads;
    }
    // Copies the log under the lock, then counts outside it.
    int downloadCount(const QString &name) const { return downloads().count(name); }
    int pings() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pings;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holdDownloads = false;
    bool m_cancelled = false;
    int m_waiting = 0;
    QHash<QString, QByteArray> m_objects;
    QStringList m_downloads;
    QStringList m_uploads;
    QStringList m_refusedUploads;
    bool m_reachable = true;
    int m_index = 0;
    int m_indexAfterPing = -2;
    int m_pings = 0;
};
