/*
 * Wraps the network access manager so requests can be started in the thread it lives in, with or
 * without a body device.
 */
#include "NetworkThreadManager.h"

#include <QMetaType>

NetworkThreadManager::NetworkThreadManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    // Lets QNetworkRequest travel as an argument of queued calls.
    qRegisterMetaType<QNetworkRequest>("QNetworkRequest");
}

QNetworkReply *NetworkThreadManager::sendCustomRequestInThread(const QNetworkRequest &request,
                                                               const QByteArray &verb,
                                                               QIODevice *data)
{
    return sendCustomRequest(request, verb, data);
}

QNetworkReply *NetworkThreadManager::sendCustomRequestInThread(const QNetworkRequest &request,
                                                               const QByteArray &verb)
{
    return sendCustomRequest(request, verb);
}
