#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

// What a finished network exchange left behind, copied out of the reply on the network
// thread so the caller never touches a live reply. For HEAD it may hold the headers only.
struct NetworkAnswer
{
    bool received = false;  // the call got an answer or a failure (false only for refused calls)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int httpStatus = 0;
    QList<QNetworkReply::RawHeaderPair> rawHeaders;
    QByteArray body;

    // Case-insensitive header lookup; empty when absent.
    QByteArray rawHeader(const QByteArray &name) const
    {
        const QByteArray wanted = name.toLower();
        for (const auto &header : rawHeaders) {
            if (header.first.toLower() == wanted)
                return header.second;
        }
        return {};
    }
    bool hasRawHeader(const QByteArray &name) const
    {
        const QByteArray wanted = name.toLower();
        for (const auto &header : rawHeaders) {
            if (header.first.toLower() == wanted)
                return true;
        }
        return false;
    }
};
