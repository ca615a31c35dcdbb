#include "HidInterfaceMatcher.h"

#include <QSet>

int HidInterfaceMatcher::select(const QVector<HidInterfaceInfo> &interfaces, quint16 vendorId,
                                quint16 productId, int interfaceNumber)
{
    int first = -1;
    QSet<int> numbers;
    for (int i = 0; i < interfaces.size(); ++i) {
        const HidInterfaceInfo &info = interfaces.at(i);
        if (info.vendorId != vendorId || info.productId != productId)
            continue;
        if (interfaceNumber >= 0) {
            if (info.interfaceNumber == interfaceNumber)
                return i;
            continue;
        }
        if (first < 0)
            first = i;
        // Several top-level collections of one interface share its number; several adapters
        // of the same model each have their single interface under the same number.
        numbers.insert(info.interfaceNumber);
    }
    return numbers.size() == 1 ? first : -1;
}
