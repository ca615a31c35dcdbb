/*
 * Reads the firmware catalog. parse turns the downloaded bytes into the top-level object, entries
 * picks one model's array by its 1-based device number through modelKey, and changeLogAt turns an
 * entry's "info" into display text. The other checks test single entry fields against anchored
 * patterns.
 */
#include "FirmwareCatalog.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

namespace {
const char *const kModelKeys[] = {"K3", "M5", "T8"};
// Three keys, so only device numbers 1 to 3 are valid; device 2 reads index 1, "M5".
constexpr int kModelCount = int(sizeof(kModelKeys) / sizeof(kModelKeys[0]));

bool matchesWhole(const QString &text, const QRegularExpression &pattern)
{
    // hasMatch accepts a match anywhere; only the \A and \z anchors inside each pattern make it
    // cover the whole text.
    return pattern.match(text).hasMatch();
}
}

QString FirmwareCatalog::modelKey(int device)
{
    if (device < 1 || device > kModelCount)
        return QString();
    return QString::fromLatin1(kModelKeys[device - 1]);
}

QJsonObject FirmwareCatalog::parse(const QByteArray &document)
{
    if (document.isEmpty())
        return QJsonObject();
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return QJsonObject();
    return json.object();
}

QJsonArray FirmwareCatalog::entries(const QJsonObject &catalog, int device)
{
    const QString key = modelKey(device);
    if (key.isEmpty())
        return QJsonArray();
    return catalog.value(key).toArray();
}

bool FirmwareCatalog::changeLogAt(const QJsonArray &entries, int index, QString *text)
{
    if (index >= entries.size())
        return false;
    const QString info = index < 0 ? QString() : entries.at(index).toObject().value("info").toString();
    *text = formatChangeLog(info);
    return true;
}

QString FirmwareCatalog::formatChangeLog(const QString &info)
{
    // KeepEmptyParts keeps blank lines: "Fix boot;;Add menu" becomes three lines, the middle one
    // empty.
    return info.split(QLatin1Char(';'), Qt::KeepEmptyParts).join(QLatin1Char('\n'));
}

bool FirmwareCatalog::isPlainVersion(const QString &version)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]+(?:\\.[0-9]+)+\\z"));
    // At least one dot is needed: "1.2" passes, while "1" and "1.2." fail.
    return version.size() <= 64 && matchesWhole(version, pattern);
}

bool FirmwareCatalog::isPlainFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_+\\-][A-Za-z0-9._+\\-]*\\z"));
    // ".." is refused anywhere in the name, so "a..bin" fails while "a.b.bin" passes.
    return name.size() <= 255 && matchesWhole(name, pattern) && !name.contains(QLatin1String(".."));
}

bool FirmwareCatalog::isChecksum(const QString &checksum)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{32}\\z"));
    return matchesWhole(checksum, pattern);
}
