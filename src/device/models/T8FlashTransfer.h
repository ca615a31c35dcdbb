#pragma once

#include "FlashTransfer.h"

// The T8 transfer procedures: the shared reads and verified writes in the T8 report, and the
// erase of an address range.
class T8FlashTransfer : public FlashTransfer
{
public:
    explicit T8FlashTransfer(std::function<void(double)> progress = nullptr, BridgeUSB *bridge = nullptr);

    // Erases length bytes from start; Ok only when the adapter answers 0x59.
    Result eraseRegion(quint32 start, quint32 length) const;
};
