#include "T8FlashPlan.h"

#include "M5InfoBlock.h"

bool T8FlashPlan::build(const quint8 version[3], const QByteArray &application, FlashImage *image)
{
    if (application.isEmpty() || application.size() > ApplicationCapacity)
        return false;
    // The T8 keeps the M5's information block layout at its own address.
    const QByteArray block = M5InfoBlock::build(version[0], version[1], version[2], application, ApplicationAddress);
    return image->setSegment(ApplicationPiece, ApplicationAddress, application)
        && image->setSegment(InformationPiece, InformationAddress, block);
}
