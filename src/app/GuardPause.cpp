/*
 * Spreads launches apart by sleeping a random 8 to 17 ms.
 */
#include "GuardPause.h"

#include <QRandomGenerator>
#include <QThread>

void GuardPause::randomPause()
{
    // Scales a 32-bit random value to 0..9: 0xFFFFFFFF times 10, shifted right by 32, gives 9.
    const quint64 r = (quint64(QRandomGenerator::global()->generate()) * 10) >> 32;
    QThread::msleep(unsigned(8 + r));
}
