#pragma once

#include "BaseDevice.h"
#include "FlashBootloader.h"
#include "SimulatedHidTransport.h"

#include <QObject>
#include <QString>
#include <memory>

// Arms one fault for an update, by name: a bootloader fault ("erase-refused", "readback-differs",
// "wrong-header") skipping `after` matching commands, the adapter vanishing after `after` reports
// ("vanish"), or every reply lost ("drop") from the start (after 0), once `after` pieces were
// written, or once the last piece was written (after -1).
class UpdateFaults
{
public:
    static void arm(const QString &fault, int after, FlashBootloader &adapter, SimulatedHidTransport &transport,
                    BaseDevice *device)
    {
        if (fault == "erase-refused") {
            adapter.setFault(FlashBootloader::EraseRefused, after);
        } else if (fault == "readback-differs") {
            adapter.setFault(FlashBootloader::ReadBackDiffers, after);
        } else if (fault == "wrong-header") {
            adapter.setFault(FlashBootloader::WrongHeader, after);
        } else if (fault == "vanish") {
            transport.setVanishAfter(after);
        } else if (after == 0) {
            transport.setDropReplies(-1);
        } else {
            // Progress moves once per piece written, on the updating thread.
            auto pieces = std::make_shared<int>(0);
            QObject::connect(device, &BaseDevice::progressChanged, device, [&transport, after, pieces](double value) {
                if ((after > 0 && ++*pieces == after) || (after < 0 && value == 1.0))
                    transport.setDropReplies(-1);
            }, Qt::DirectConnection);
        }
    }
};
