/*
 * Derives the name instances meet under: ofApplication gathers the application object's identity
 * and the chosen options, digestInput joins those fields into bytes, and text hashes them into a
 * fixed-length string that serves as both the shared memory key and the local server name.
 */
#include "GuardName.h"

#include "GuardPlatform.h"

#include <QCoreApplication>
#include <QCryptographicHash>

GuardName GuardName::ofApplication(const QStringList &userData, bool withVersion, bool withPath, bool withUser)
{
    GuardName name;
    name.applicationName = QCoreApplication::applicationName();
    name.organizationName = QCoreApplication::organizationName();
    name.organizationDomain = QCoreApplication::organizationDomain();
    name.userData = userData;
    name.applicationVersion = QCoreApplication::applicationVersion();
    name.executablePath = QCoreApplication::applicationFilePath();
    // The account is looked up only when it will enter the digest.
    name.userName = withUser ? GuardPlatform::userName() : QString();
    name.withVersion = withVersion;
    name.withPath = withPath;
    name.withUser = withUser;
    return name;
}

QByteArray GuardName::digestInput() const
{
    // Fields follow one another with no separator, so only their concatenation counts.
    QByteArray input("SingleInstanceApp");
    input += applicationName.toUtf8();
    input += organizationName.toUtf8();
    input += organizationDomain.toUtf8();
    input += userData.join(QString()).toUtf8();
    if (withVersion)
        input += applicationVersion.toUtf8();
    // Lowercased, so paths that differ only in letter case give the same name.
    if (withPath)
        input += executablePath.toLower().toUtf8();
    if (withUser)
        input += userName.toUtf8();
    return input;
}

QString GuardName::text() const
{
    const QByteArray digest = QCryptographicHash::hash(digestInput(), QCryptographicHash::Sha256);
    // A 32-byte digest gives 44 Base64 characters, the last being '='; swapping '/' keeps path
    // separators out of the text.
    return QString::fromLatin1(digest.toBase64()).replace(QLatin1Char('/'), QLatin1Char('_'));
}
