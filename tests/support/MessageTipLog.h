#pragma once

#include <QObject>
#include <QPointer>

// Prints "tip <text>" on standard output for every text the main window's message tool tip
// takes. The window makes the tool tip with its first message; it is watched from that moment,
// so a message replaced at once by the next one is still printed.
class MessageTipLog : public QObject
{
    Q_OBJECT
public:
    explicit MessageTipLog(QObject *window);

private slots:
    void attach();
    void report();

private:
    QObject *m_window;
    QPointer<QObject> m_tip;
};
