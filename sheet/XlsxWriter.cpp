/*
 * Streams rows of strings into an .xlsx workbook with one sheet. The constructor opens a temporary
 * or scratch file, writeRow() gathers sheet XML in pending_ and spills it to that file, and
 * finish() packs it with the fixed workbook parts into a zip held in memory, then copies the zip
 * to the output device. A failure is kept in error_, which writeRow() and finish() test first, so
 * a writer that has failed stays failed. Rows must come before finish(), which releases the sheet
 * file when it succeeds.
 */
#include "sheet/SheetWriter.h"

#include "sheet/DeviceWrite.h"
#include "sheet/OoxmlText.h"
#include "sheet/SheetReader.h"

#include <QDir>
#include <QFileDevice>
#include <QFile>
#include <QTemporaryFile>

#include <zip.h>

#include <array>
#include <list>

namespace sheet {
namespace {

// Counted in UTF-16 code units, 524,288 of them. writeRow() tests it after a whole row, so
// pending_ can exceed it by up to one row.
constexpr qsizetype kFlushCharacters = 1 << 19;

// The part names here must match those finish() passes to zip_file_add(); a part of another kind
// needs its own Override, or it counts as plain XML.
constexpr char16_t kContentTypes[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    u"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    u"<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    u"<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    u"<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    u"<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    u"<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    u"</Types>";

constexpr char16_t kPackageRelationships[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    u"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    u"<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    u"</Relationships>";

// rId1 is the id that workbookXml() puts on its sheet element; change both together.
constexpr char16_t kWorkbookRelationships[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    u"<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    u"<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    u"<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    u"</Relationships>";

// Style 1 is the text format (numFmtId 49, "@").
constexpr char16_t kStyles[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    u"<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    u"<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    u"<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    u"<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    u"<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    u"<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    u"<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    u"<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    u"</styleSheet>";

constexpr char16_t kSheetStart[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    u"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
constexpr char16_t kSheetEnd[] = u"</sheetData></worksheet>";

QString workbookXml(const QString& sheetName)
{
    QString xml = QStringLiteral(
        u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        u"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        u"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        u"<sheets><sheet name=\"");
    // validSheetName() lets characters such as & and " through, so the name cannot be appended as
    // it is inside the attribute.
    detail::appendXmlAttribute(xml, sheetName);
    xml += u"\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    return xml;
}

// Excel's rules for a sheet name.
bool validSheetName(const QString& name)
{
    static const QString kForbidden = QStringLiteral(":\\/?*[]");
    // size() counts UTF-16 code units: 31 pass, 32 are refused, and a character outside the basic
    // plane counts as two.
    if (name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\''))
        return false;
    for (QChar c : name) {
        if (kForbidden.contains(c) || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString libzipError(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

}  // namespace

XlsxWriter::XlsxWriter(const QString& sheetName, const QString& temporaryFolder)
    : sheetName_(sheetName)
{
    // Returning here leaves sheetXml_ null, with error_ set so that writeRow() and finish() stop
    // before they touch it.
    if (!acceptsName())
        return;
    const QString folder = temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder;
    auto temporary = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/sheet-XXXXXX.xml"));
    if (!temporary->open()) {
        error_ = QStringLiteral(u"无法在 %1 建立临时文件（%2）").arg(folder, temporary->errorString());
        return;
    }
    sheetXml_ = std::move(temporary);
    pending_ = QString::fromUtf16(kSheetStart);
}

XlsxWriter::XlsxWriter(const QString& sheetName, const Scratch& scratch)
    : sheetName_(sheetName), shown_(scratch.shown)
{
    if (!acceptsName())
        return;
    // Unbuffered: a write that fails says why at once, not at a later flush.
    sheetXml_ = std::make_unique<QFile>(scratch.path);
    // NewOnly makes open() fail when the path already exists, so a file that belongs to something
    // else is neither overwritten nor, since removeScratch_ is set only after success, deleted by
    // the destructor.
    if (!sheetXml_->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error_ = QStringLiteral(u"无法建立 %1 的草稿 %2（%3）").arg(shown_, scratch.path, sheetXml_->errorString());
        sheetXml_.reset();
        return;
    }
    removeScratch_ = true;
    pending_ = QString::fromUtf16(kSheetStart);
}

bool XlsxWriter::acceptsName()
{
    if (validSheetName(sheetName_))
        return true;
    error_ = QStringLiteral(u"工作表名 “%1” 不能用：Excel 要求 1 到 31 个字符，不含 : \\ / ? * [ ]").arg(sheetName_);
    return false;
}

XlsxWriter::~XlsxWriter()
{
    // Covers a writer dropped before finish() succeeded; after success sheetXml_ is null. A
    // QTemporaryFile needs no call here, as it deletes its file itself.
    if (sheetXml_ && removeScratch_)
        sheetXml_->remove();
}

bool XlsxWriter::writeXml(const QString& xml)
{
    if (!detail::writeWhole(*sheetXml_, xml.toUtf8())) {
        error_ = detail::writeFailure(*sheetXml_, shown_);
        return false;
    }
    return true;
}

// No index reaches values.size(), so every value is written as text.
bool XlsxWriter::writeRow(const QStringList& values) { return writeRow(values, values.size()); }

namespace {

// Digits that Excel keeps exactly as a number: at most 15 of them.
bool isWholeNumber(const QString& value)
{
    // "0" and "42" pass; "007" would lose its zeros as a number, and a 16-digit identifier its
    // last digit, so both stay text. Signs and decimal points are refused by the loop below.
    if (value.isEmpty() || value.size() > 15 || (value.size() > 1 && value[0] == u'0'))
        return false;
    for (const QChar character : value)
        if (character < u'0' || character > u'9')
            return false;
    return true;
}

}  // namespace

// Columns from index numbersFrom on may hold numbers; those before it are text whatever they
// contain. With numbersFrom 1, the row 12, 12, 3.5 gives text, a number and text.
bool XlsxWriter::writeRow(const QStringList& values, qsizetype numbersFrom)
{
    if (!error_.isEmpty())
        return false;
    // Row 1048576 itself is still written. One more sets error_, so finish() fails too instead of
    // delivering a workbook cut short.
    if (rows_ >= 1048576) {
        error_ = QStringLiteral(u"超过了 Excel 的 1048576 行");
        return false;
    }
    const QString number = QString::number(++rows_);
    pending_ += u"<row r=\"";
    pending_ += number;
    pending_ += u"\">";
    for (qsizetype k = 0; k < values.size(); ++k) {
        const QString reference = columnName(int(k)) + number;
        pending_ += u"<c r=\"";
        pending_ += reference;
        if (values[k].isEmpty()) {
            pending_ += u"\" s=\"1\"/>";
            continue;
        }
        if (k >= numbersFrom && isWholeNumber(values[k])) {
            pending_ += u"\"><v>";
            pending_ += values[k];
            pending_ += u"</v></c>";
            continue;
        }
        // The text is stored in the cell itself, so the package needs no shared string part.
        // Without xml:space="preserve" leading and trailing blanks could be lost.
        pending_ += u"\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        detail::appendOoxmlText(pending_, values[k]);
        pending_ += u"</t></is></c>";
    }
    pending_ += u"</row>";
    if (pending_.size() < kFlushCharacters)
        return true;
    const bool written = writeXml(pending_);
    // resize(0) keeps the allocated capacity for the next rows, where clear() would give it up.
    pending_.resize(0);
    return written;
}

// The zip is complete in memory before the first byte goes to out, so a failure to build it leaves
// out untouched; a later failure can leave part of the zip there.
bool XlsxWriter::finish(QIODevice& out, const QString& shownName)
{
    if (!error_.isEmpty())
        return false;
    pending_ += QString::fromUtf16(kSheetEnd);
    if (!writeXml(pending_))
        return false;
    // libzip opens the sheet file by name, apart from this handle, and would miss whatever QFile
    // still buffers.
    if (!sheetXml_->flush()) {
        error_ = detail::writeFailure(*sheetXml_, {});
        return false;
    }
    pending_.clear();

    const auto fail = [&](const QString& what) {
        error_ = QStringLiteral(u"无法生成 Excel 工作簿（%1）").arg(what);
        return false;
    };
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (!buffer)
        return fail(libzipError(&zipError));
    // The buffer outlives the archive: the finished zip is read back from it.
    zip_source_keep(buffer);
    struct SourceFree {
        void operator()(zip_source_t* source) const { zip_source_free(source); }
    };
    // Holds the reference added by zip_source_keep(); the archive drops its own when it is closed
    // or discarded.
    const std::unique_ptr<zip_source_t, SourceFree> bufferOwner(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &zipError);
    if (!archive) {
        const QString what = libzipError(&zipError);
        zip_error_fini(&zipError);
        return fail(what);
    }
    struct Discard {
        void operator()(zip_t* z) const { zip_discard(z); }
    };
    std::unique_ptr<zip_t, Discard> archiveOwner(archive);

    // libzip reads the parts' bytes when the archive is closed.
    std::list<QByteArray> parts;
    const auto addBytes = [&](const char* name, const QString& text) {
        // A list keeps earlier elements in place as parts are added, and the 0 passed as the last
        // argument below leaves the bytes owned by parts, not libzip.
        const QByteArray& bytes = parts.emplace_back(text.toUtf8());
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source)
            return false;
        // zip_file_add() takes over the source only when it succeeds; on failure it must be freed
        // here.
        if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            return false;
        }
        return true;
    };
    const bool added =
        addBytes("[Content_Types].xml", QString::fromUtf16(kContentTypes))
        && addBytes("_rels/.rels", QString::fromUtf16(kPackageRelationships))
        && addBytes("xl/workbook.xml", workbookXml(sheetName_))
        && addBytes("xl/_rels/workbook.xml.rels", QString::fromUtf16(kWorkbookRelationships))
        && addBytes("xl/styles.xml", QString::fromUtf16(kStyles));
    if (!added)
        return fail(QString::fromLocal8Bit(zip_strerror(archive)));
    // Offset 0 and length -1 take the whole file. It is read from disk during zip_close(), so
    // sheetXml_ must keep it in existence until then.
    zip_source_t* sheet = zip_source_file(archive, QFile::encodeName(sheetXml_->fileName()).constData(), 0, -1);
    if (!sheet)
        return fail(QString::fromLocal8Bit(zip_strerror(archive)));
    const zip_int64_t sheetIndex = zip_file_add(archive, "xl/worksheets/sheet1.xml", sheet, ZIP_FL_ENC_UTF_8);
    if (sheetIndex < 0) {
        zip_source_free(sheet);
        return fail(QString::fromLocal8Bit(zip_strerror(archive)));
    }
    // The sheet's XML repeats itself so much that zlib's default level
    // spends most of an export searching for matches, for a few per cent.
    if (zip_set_file_compression(archive, zip_uint64_t(sheetIndex), ZIP_CM_DEFLATE, 1) < 0)
        return fail(QString::fromLocal8Bit(zip_strerror(archive)));
    // This is where the parts are read, compressed and written to buffer. A failed close leaves
    // the archive open, so archiveOwner still has to discard it.
    if (zip_close(archive) < 0)
        return fail(QString::fromLocal8Bit(zip_strerror(archive)));
    // zip_close() has already freed the archive; discarding it again would free it twice.
    archiveOwner.release();

    if (zip_source_open(buffer) < 0)
        return fail(libzipError(zip_source_error(buffer)));
    std::array<char, 1 << 16> chunk;
    for (;;) {
        const zip_int64_t got = zip_source_read(buffer, chunk.data(), chunk.size());
        if (got < 0) {
            zip_source_close(buffer);
            return fail(libzipError(zip_source_error(buffer)));
        }
        if (got == 0)
            break;
        // fromRawData() wraps chunk without copying, so these bytes hold only until the next
        // zip_source_read().
        if (!detail::writeWhole(out, QByteArray::fromRawData(chunk.data(), static_cast<qsizetype>(got)))) {
            zip_source_close(buffer);
            error_ = detail::writeFailure(out, shownName);
            return false;
        }
    }
    zip_source_close(buffer);
    if (removeScratch_)
        sheetXml_->remove();
    sheetXml_.reset();
    return true;
}

}  // namespace sheet
