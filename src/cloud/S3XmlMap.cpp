/*
 * Walks the document once and keeps a stack of open element names, so text goes to the innermost
 * open element. An entry is added at each start tag, which is why elements with no text still
 * appear in the map.
 */
#include "S3XmlMap.h"

#include <QDebug>
#include <QStringList>
#include <QXmlStreamReader>

QMap<QString, QString> S3XmlMap::parse(const QByteArray &document)
{
    QMap<QString, QString> map;
    QStringList open;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            open.append(reader.name().toString());
            map.insert(open.last(), QString());
            break;
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty())
                open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Text that is only white space is skipped, and separate text pieces in one element
            // are joined together.
            if (!open.isEmpty() && !reader.isWhitespace())
                map[open.last()] += reader.text().toString();
            break;
        default:
            break;
        }
    }
    // A parse error is only logged; the caller gets whatever was read before the error.
    if (reader.hasError())
        qDebug() << "xml err" << reader.errorString();
    return map;
}
