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
    // The part's bytes read so far (ahead of the parser by what it buffers)
    // and the size the archive gives it, 0 when unknown.
    qint64 bytesRead() const { return device_ ? device_->decompressed() : 0; }
    qint64 bytesTotal() const { return device_ ? device_->expectedSize() : 0; }

private:
    QString name_;
    std::unique_ptr<ZipPartDevice> device_;
    QXmlStreamReader xml_;
    bool dtd_ = false;
};

}  // namespace sheet::detail
