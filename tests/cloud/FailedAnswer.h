#pragma once

#include "NetworkAnswer.h"

// A 404 answer whose transport description is "transport says 404", carrying body.
inline NetworkAnswer failedAnswer(const QByteArray &body)
{
    NetworkAnswer answer;
    answer.received = true;
    answer.error = QNetworkReply::ContentNotFoundError;
    answer.errorString = QStringLiteral("transport says 404");
    answer.httpStatus = 404;
    answer.body = body;
    return answer;
}
