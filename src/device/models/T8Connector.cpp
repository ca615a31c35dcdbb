/*
 * Opens a T8 through the given bridge, or through BridgeUSB::instance() when none is given.
 * connect tries the normal-operation id at interface 0 and restarts the adapter if it opens, then
 * tries the upgrade-mode ids.
 */
#include "T8Connector.h"

#include "BridgeUSB.h"
#include "FlashTransfer.h"
#include "T8Report.h"

#include <QDebug>
#include <QThread>

T8Connector::T8Connector(const FlashTransfer &transfer, BridgeUSB *bridge)
    : m_transfer(transfer), m_bridge(bridge ? bridge : BridgeUSB::instance())
{
}

quint16 T8Connector::connect() const
{
    if (m_bridge->open(VendorId, ApplicationProductId, 0)) {
        restartInUpgradeMode();
        QThread::msleep(RestartPauseMs);
    }
    return openUpgradeMode();
}

void T8Connector::restartInUpgradeMode() const
{
    qDebug() << "T8Device: found in normal operation, restarting it in upgrade mode";
    // The adapter answers once before it leaves the bus; the answer carries nothing we need.
    m_transfer.exchange(T8Report::instance().make(T8Report::Restart, 0, 1));
}

quint16 T8Connector::openUpgradeMode() const
{
    // BootV1ProductId is tried before BootProductId and the first that opens wins; 0 means neither
    // opened.
    for (quint16 product : {BootV1ProductId, BootProductId}) {
        if (m_bridge->open(VendorId, product, -1))
            return product;
    }
    return 0;
}
