#pragma once

#include "FlashAdapterRig.h"
#include "M5TestFile.h"
#include "T8Application.h"
#include "T8Bootloader.h"
#include "T8Device.h"

#include <memory>

// One simulated T8 adapter on a virtual bus, reached by a T8Device through the real bridge,
// with a temporary folder for firmware files. The adapter starts in upgrade mode or in normal
// operation (then it restarts into upgrade mode when told to).
class T8TestRig : public FlashAdapterRig<T8Bootloader, T8Device>
{
public:
    enum Start { Upgrade, NormalOperation, Absent };

    explicit T8TestRig(const T8Bootloader::Profile &profile = T8Bootloader::Profile(), Start start = Upgrade,
                       int replyTimeoutMs = 400)
        : FlashAdapterRig(profile, replyTimeoutMs)
    {
        if (start == NormalOperation) {
            application = std::make_shared<T8Application>(&bus, adapter, 50);
            bus.plug(application);
        } else if (start == Upgrade) {
            bus.plug(adapter);
        }
        newDevice();
    }

    // The bus id the bootloader is plugged under, 0 when it is not on the bus.
    quint64 bootloaderId() const
    {
        for (quint64 id : bus.ids()) {
            if (bus.adapter(id) == adapter)
                return id;
        }
        return 0;
    }

    // An encrypted T8 firmware file.
    static QByteArray firmware(const QString &version, const QByteArray &app)
    {
        return M5TestFile::encrypt(M5TestFile::plainText("Quorvex_T8", version, app));
    }

    std::shared_ptr<T8Application> application;
};
