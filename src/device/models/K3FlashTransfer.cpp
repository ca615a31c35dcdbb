/*
 * Adapts the generic flash transfer to the K3 report frame, and adds an erase that sends a single
 * request naming every sector in the image.
 */
#include "K3FlashTransfer.h"

#include "FlashImage.h"
#include "K3Report.h"
#include "K3ReportFrame.h"

#include <QDebug>

K3FlashTransfer::K3FlashTransfer(std::function<void(double)> progress, BridgeUSB *bridge)
    : FlashTransfer(K3ReportFrame::instance(), std::move(progress), bridge)
{
    setLogPrefix(QStringLiteral("K3Device "));
}

K3FlashTransfer::Result K3FlashTransfer::erase(const FlashImage &image) const
{
    qDebug() << "eraseFlash...";
    const QByteArray request = K3Report::make(K3Report::Erase, 0, quint32(image.sectorCount()), image.sectorList());
    const QByteArray reply = exchange(request, eraseTimeout(image.sectorCount()));
    const quint32 code = K3Report::command(reply);
    // Only the reply code is checked here; the echoed address and length are not compared.
    if (code != K3Report::EraseReply) {
        qWarning() << "erase error !" << code;
        return EraseNotConfirmed;
    }
    return Ok;
}
