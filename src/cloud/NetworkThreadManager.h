#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>

class QIODevice;
class QNetworkReply;

// The network access manager that lives in a BlockingNetworkAccess's own thread.
class NetworkThreadManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit NetworkThreadManager(QObject *parent = nullptr);

public slots:
    QNetworkReply *sendCustomRequestInThread(const QNetworkRequest &request, const QByteArray &verb,
                                             QIODevice *data);
    QNetworkReply *sendCustomRequestInThread(const QNetworkRequest &request, const QByteArray &verb);
};
