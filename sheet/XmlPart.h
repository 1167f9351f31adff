#pragma once

// One XML part of a zip archive, parsed as it is decompressed.

#include "sheet/ZipArchive.h"

#include <QXmlStreamReader>

namespace sheet::detail {

class XmlPart {
public:
    // False with a message when the part is missing or cannot be opened.
    bool open(ZipArchive& archive, const QString& name, qint64 ceiling, QString& error);

    // The next token; Invalid on any error, told by failure(). A document
    // type declaration is refused: OOXML has none, and its entities are how
    // a small file expands beyond any memory.
    QXmlStreamReader::TokenType next();
    QXmlStreamReader& xml() { return xml_; }
    // Why next() returned Invalid: a read or size error of the zip, or the
    // XML error with its line.
    QString failure() const;

private:
    QString name_;
    std::unique_ptr<ZipPartDevice> device_;
    QXmlStreamReader xml_;
    bool dtd_ = false;
};

}  // namespace sheet::detail
