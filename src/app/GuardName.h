#pragma once

#include <QString>
#include <QStringList>

// The name under which instances of one program meet: it keys the shared memory block and
// names the local server. A digest of the program's identity and of what the guard was told
// to take into account.
class GuardName
{
public:
    QString applicationName;
    QString organizationName;
    QString organizationDomain;
    QStringList userData;
    QString applicationVersion;
    QString executablePath;
    QString userName;

    bool withVersion = true;
    bool withPath = true;
    bool withUser = false;

    // The values the application object reports now, and the account this process runs as.
    static GuardName ofApplication(const QStringList &userData, bool withVersion, bool withPath, bool withUser);

    // The bytes the digest is taken over.
    QByteArray digestInput() const;
    // Base64 of the SHA-256 of digestInput(), with "_" for "/" (44 characters).
    QString text() const;
};
