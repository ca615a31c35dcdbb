#pragma once

#include "FlashImage.h"

#include <QByteArray>
#include <QtGlobal>

// The erase-and-write plan of a T8 update: piece 0 is the application at 0x08005000, piece 1
// the information block at 0x08004100 that names it. The sector list stays empty; the T8 erases
// address ranges, one per piece.
class T8FlashPlan
{
public:
    static constexpr quint32 ApplicationAddress = 0x08005000;
    static constexpr quint32 InformationAddress = 0x08004100;
    static constexpr int ApplicationPiece = 0;
    static constexpr int InformationPiece = 1;
    // The application may not run into the information block's buffer of the plan.
    static constexpr qint64 ApplicationCapacity = FlashImage::BufferSize;

    // Fills an empty plan; false (plan unusable) when the application is empty or too large.
    static bool build(const quint8 version[3], const QByteArray &application, FlashImage *image);
};
