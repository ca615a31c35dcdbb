/*
 * Erases one address range with a single request, whose reply timeout grows with the range's size.
 */
#include "T8FlashTransfer.h"

#include "T8Report.h"

#include <QDebug>

namespace {
// The erase-time allowance is counted in blocks of this size.
constexpr quint32 EraseBlock = 0x20000;
} // namespace

T8FlashTransfer::T8FlashTransfer(std::function<void(double)> progress, BridgeUSB *bridge)
    : FlashTransfer(T8Report::instance(), std::move(progress), bridge)
{
}

T8FlashTransfer::Result T8FlashTransfer::eraseRegion(quint32 start, quint32 length) const
{
    qWarning() << "eraseFlash...";
    // The length is capped at 0x10000000, then rounded up to 128 KiB blocks: 0x30000 bytes give 2
    // blocks, and the cap gives 128.
    const int blocks = int((qMin<quint64>(length, 0x10000000) + EraseBlock - 1) / EraseBlock);
    const QByteArray reply = exchange(T8Report::eraseRegion(start, length), eraseTimeout(blocks));
    // Only the reply code is checked. An empty or short reply reads as code 0, so it fails.
    if (T8Report::instance().code(reply) != T8Report::EraseReply) {
        qWarning() << "erase error !";
        return EraseNotConfirmed;
    }
    return Ok;
}
