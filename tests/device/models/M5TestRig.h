#pragma once

#include "FlashAdapterRig.h"
#include "LogCapture.h"
#include "M5Bootloader.h"
#include "M5Device.h"
#include "M5TestFile.h"

#include <QCoreApplication>
#include <QSignalSpy>

// One simulated M5 adapter on a virtual bus, reached by an M5Device through the real bridge,
// with a temporary folder for firmware files.
class M5TestRig : public FlashAdapterRig<M5Bootloader, M5Device>
{
public:
    explicit M5TestRig(const M5Bootloader::Profile &profile = M5Bootloader::Profile(), int replyTimeoutMs = 400)
        : FlashAdapterRig(profile, replyTimeoutMs)
    {
        adapterId = bus.plug(adapter);
        newDevice();
    }

    using FlashAdapterRig::tr;
    // The text an M5Device shows for a source text, in the installed translation.
    static QString tr(const char *source) { return QCoreApplication::translate("M5Device", source); }

    quint64 adapterId = 0;
};
