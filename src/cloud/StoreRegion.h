#pragma once

#include "S3Endpoint.h"

#include <QString>

// One region of the firmware store: its bucket, the folder the firmware lives in, the
// credentials and the endpoint that serve it.
struct StoreRegion
{
    QString accessKeyId;
    QString secretAccessKey;
    QString endpointText;  // as configured, for logs and the configuration list
    S3Endpoint endpoint;
    QString bucket;
    QString dir;
};
