/*
 * Follows the window's message tool tip from the moment it exists.
 */
#include "MessageTipLog.h"

#include <QTextStream>

MessageTipLog::MessageTipLog(QObject *window)
    : QObject(window)
    , m_window(window)
{
    connect(window, SIGNAL(messageTipChanged()), this, SLOT(attach()));
    attach();
}

void MessageTipLog::attach()
{
    auto *tip = m_window->property("messageTip").value<QObject *>();
    // Once a tool tip is held it is never replaced; with none yet, attach waits for the next
    // messageTipChanged.
    if (!tip || m_tip)
        return;
    m_tip = tip;
    connect(tip, SIGNAL(textChanged()), this, SLOT(report()));
    report();
}

void MessageTipLog::report()
{
    QTextStream(stdout) << "tip " << m_tip->property("text").toString() << Qt::endl;
}
