#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Reads a small S3 XML document into a map from element name to the text directly inside it.
// Every element name appears (with empty text when it holds none); a later element of the same
// name replaces an earlier one. Layout white space between elements is not text.
class S3XmlMap
{
public:
    static QMap<QString, QString> parse(const QByteArray &document);
};
