/*
 * Default native-event hook: ignores every message, for notifiers that need none.
 */
#include "DeviceNotifier.h"

void DeviceNotifier::handleNativeEvent(const QByteArray &eventType, void *message)
{
    Q_UNUSED(eventType);
    Q_UNUSED(message);
}
