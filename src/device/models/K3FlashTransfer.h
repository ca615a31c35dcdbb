#pragma once

#include "FlashTransfer.h"

// The K3 transfer procedures (also the M5's): the shared reads and verified writes in the K3
// command report, and the erase of a list of sectors.
class K3FlashTransfer : public FlashTransfer
{
public:
    explicit K3FlashTransfer(std::function<void(double)> progress = nullptr, BridgeUSB *bridge = nullptr);

    Result erase(const FlashImage &image) const;
};
