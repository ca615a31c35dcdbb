#include "M5FlashPlan.h"

#include "FlashImage.h"
#include "FlashSectors.h"
#include "M5InfoBlock.h"

QByteArray M5FlashPlan::applicationSectors(qint64 length)
{
    if (length > ApplicationCapacity)
        return QByteArray();
    return FlashSectors::covering(ApplicationAddress, length);
}

bool M5FlashPlan::build(const quint8 version[3], const QByteArray &application, FlashImage *image)
{
    // Sectors by their real sizes: sector 4 holds 64 KiB only, so counting 128 KiB per sector
    // would leave the application's tail on unerased flash.
    const QByteArray sectors = applicationSectors(application.size());
    if (sectors.isEmpty())
        return false;
    image->addSector(1);
    for (char sector : sectors)
        image->addSector(quint8(sector));
    const QByteArray block = M5InfoBlock::build(version[0], version[1], version[2], application);
    return image->setSegment(InformationPiece, M5InfoBlock::Address, block)
        && image->setSegment(ApplicationPiece, ApplicationAddress, application);
}
