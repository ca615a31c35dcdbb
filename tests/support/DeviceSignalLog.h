/*
 * Wraps four QSignalSpy objects on one BaseDevice and turns what they record into lists of texts,
 * busy flags and progress values. watch must come before any other call, because clearSpies and
 * every accessor dereference the spies, and unwatch destroys them again.
 */
#pragma once

#include "BaseDevice.h"
#include "SignalTexts.h"

#include <QSignalSpy>
#include <memory>

// Records what a device object reports: its error and message texts, busy flag and progress.
class DeviceSignalLog
{
public:
    // Calling watch again replaces the spies, which drops everything recorded for the previous
    // device.
    void watch(BaseDevice *device)
    {
        errors = std::make_unique<QSignalSpy>(device, &BaseDevice::error);
        messages = std::make_unique<QSignalSpy>(device, &BaseDevice::message);
        busy = std::make_unique<QSignalSpy>(device, &BaseDevice::busyingChanged);
        progress = std::make_unique<QSignalSpy>(device, &BaseDevice::progressChanged);
    }

    void unwatch()
    {
        errors.reset();
        messages.reset();
        busy.reset();
        progress.reset();
    }

    void clearSpies()
    {
        errors->clear();
        messages->clear();
        busy->clear();
        progress->clear();
    }

    QStringList errorTexts() const { return SignalTexts::of(*errors); }
    QStringList messageTexts() const { return SignalTexts::of(*messages); }
    QList<bool> busyValues() const
    {
        QList<bool> values;
        // Each entry is one emission, and its first argument is the flag.
        for (const QList<QVariant> &arguments : *busy)
            values << arguments.value(0).toBool();
        return values;
    }
    QList<double> progressValues() const
    {
        QList<double> values;
        for (const QList<QVariant> &arguments : *progress)
            values << arguments.value(0).toDouble();
        return values;
    }

    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> busy;
    std::unique_ptr<QSignalSpy> progress;
};
