#pragma once

// One XML part of a zip archive, parsed as it is decompressed.

#include "sheet/SheetReader.h"
#include "sheet/XmlRunScanner.h"
#include "sheet/ZipArchive.h"

#include <QXmlStreamReader>


namespace sheet::detail {

class XmlPart {
public:
    XmlPart();
    ~XmlPart();
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    // False with a message when the part is missing or cannot be opened.
    bool open(ZipArchive& archive, const QString& name, qint64 ceiling, QString& error,
              qint64 longestRun = SheetLimits().xmlRunBytes, int deepestNesting = SheetLimits().xmlNesting);

    // The next token; Invalid on any error, told by failure(). A document
    // type declaration is refused: OOXML has none, and its entities are how
    // a small file expands beyond any memory. At the end of the document
    // the rest of the part is read too, for the zip's checksum.
    QXmlStreamReader::TokenType next();
    QXmlStreamReader& xml() { return xml_; }
    // Reads what is left of the part without parsing it, so that a wrong
    // checksum or a part beyond the ceiling is still found; false when it is
    // (told by failure()).
    bool readToEnd();
    // Why next() or readToEnd() failed: a read, size or checksum error of
    // the zip, a stretch no real part holds, or the XML error with its line.
    QString failure() const;
    // The part's bytes read so far (ahead of the parser by what it buffers)
    // and the size the archive gives it, 0 when unknown.
    qint64 bytesRead() const { return part_ ? part_->decompressed() : 0; }
    qint64 bytesTotal() const { return part_ ? part_->expectedSize() : 0; }

private:
    class ScannedDevice;

    QString name_;
    std::unique_ptr<ZipPartDevice> part_;
    std::unique_ptr<ScannedDevice> device_;
    QXmlStreamReader xml_;
    bool dtd_ = false;
};

}  // namespace sheet::detail
