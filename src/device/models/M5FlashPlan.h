#pragma once

#include <QByteArray>
#include <QtGlobal>

class FlashImage;

// The erase-and-write plan of an M5 update: sector 1 for the information block, then the
// sectors the application occupies from 0x08010000. Piece 0 is the information block, piece 1
// the application; the device writes the application first.
class M5FlashPlan
{
public:
    static constexpr quint32 ApplicationAddress = 0x08010000;
    static constexpr int InformationPiece = 0;
    static constexpr int ApplicationPiece = 1;
    // From the application's start to the end of the flash (sectors 4 to 11).
    static constexpr qint64 ApplicationCapacity = 0x08100000 - 0x08010000;

    // The sectors an application of the given length occupies; empty when it is empty or does
    // not fit.
    static QByteArray applicationSectors(qint64 length);
    // Fills an empty plan; false (plan unusable) when the application is empty or does not fit.
    static bool build(const quint8 version[3], const QByteArray &application, FlashImage *image);
};
