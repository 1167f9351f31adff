// fuzz_xlsx: the XLSX reader. The first byte's low bit chooses what the rest
// is:
//  - 1: a whole file (a zip, or anything libzip must refuse);
//  - 0: the worksheet XML, the shared strings and the styles, separated by
//    NUL bytes, packed here into an otherwise valid workbook, so that the
//    fuzzer works on the XML rather than on the zip's checksums.
// Rows must come in increasing order and within the limits, and every
// refusal must say why.

#include "SheetFuzzCheck.h"

#include <QByteArray>
#include <QFile>

#include <zip.h>

#include <cstdint>
#include <list>

using sheetfuzz::failCheck;

namespace {

// The static local works the path out once, so each run rewrites the same file instead of leaving
// a new one per input.
const QString& inputPath()
{
    static const QString path = sheetfuzz::inputPath("fuzz_xlsx", ".xlsx");
    return path;
}

// The fixed parts form a chain: this one leads to xl/workbook.xml, the workbook names rId1, and
// kWorkbookRels resolves that to the worksheet.
const char kPackageRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";
const char kWorkbook1900[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// Differs from kWorkbook1900 only in date1904, which moves day 0, so the same serial number means
// a day 1462 days later.
const char kWorkbook1904[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<workbookPr date1904=\"1\"/><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char kWorkbookRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

bool writeWorkbook(const QByteArray& body, bool date1904)
{
    // QList::value gives an empty array for an index past the end, so an input with fewer than two
    // NULs still yields all three parts, the absent ones empty. Pieces after the third are
    // ignored.
    const QList<QByteArray> pieces = body.split('\0');
    // With a last argument of 0, zip_source_buffer neither copies nor frees the bytes, and libzip
    // reads them only in zip_close, so the parts must live until then. Their order must match
    // kNames.
    std::list<QByteArray> parts = {
        kPackageRels, date1904 ? kWorkbook1904 : kWorkbook1900, kWorkbookRels,
        pieces.value(0), pieces.value(1), pieces.value(2)};
    static const char* const kNames[] = {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                         "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"};
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(inputPath()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    size_t k = 0;
    for (const QByteArray& part : parts) {
        zip_source_t* source = zip_source_buffer(archive, part.constData(), zip_uint64_t(part.size()), 0);
        if (!source || zip_file_add(archive, kNames[k++], source, 0) < 0) {
            // The archive owns a source only once zip_file_add has accepted it, so after a failure
            // it is freed here; freeing null does nothing.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The bits are independent: mode 6 packs the XML (bit 0 clear) with 1904 dates (bit 1) and
    // 16384 columns (bit 2), while mode 1 takes the body as a whole file with 64 columns.
    const uint8_t mode = data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (mode & 1) {
        QFile file(inputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(body) != body.size())
            failCheck("cannot write the input file");
    } else if (!writeWorkbook(body, mode & 2)) {
        failCheck("cannot write the workbook");
    }
    sheet::SheetOptions options;
    options.limits.sheetPartBytes = 1 << 20;
    options.limits.sharedStringsBytes = 1 << 20;
    options.limits.smallPartBytes = 1 << 20;
    options.limits.cellCharacters = 4096;
    options.limits.columns = (mode & 4) ? 16384 : 64;
    sheetfuzz::readChecked(inputPath(), options);
    return 0;
}
