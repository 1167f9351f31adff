/*
 * Finds the parts of an XLSX package and loads what the cells of a worksheet refer to.
 * loadWorkbook follows the relationships from the package to the workbook part and from there to
 * the sheets, strings and styles; the part names it stores are then given to SharedStrings::load
 * and CellFormats::load. Both keep the order of the file, because a cell names its string and its
 * style by position. The XML is read through callbacks handed to readPart, which end the reading
 * by returning false.
 */
#include "sheet/XlsxWorkbook.h"

#include "sheet/OoxmlText.h"
#include "sheet/XmlPart.h"

#include <QDir>

#include <cstdint>
#include <map>

namespace sheet::detail {
namespace {

struct Relationship {
    QString id;
    QString type;
    QString target;  // a part name, resolved
};

using Status = SheetResult::Status;

// Somewhat above what Excel allows, so its own workbooks pass, while a styles part that repeats xf
// without end is stopped.
constexpr size_t kMaxCellStyles = 65536;

// Keeps the slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/". A part at
// the top level gives an empty folder.
QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Makes a target into a name as the zip lists it, without a leading slash. From folder "xl/",
// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", while "/xl/styles.xml" counts from
// the root and becomes "xl/styles.xml".
QString resolvePart(const QString& folder, const QString& target)
{
    const QString path = target.startsWith(u'/') ? target.mid(1) : folder + target;
    QString clean = QDir::cleanPath(path);
    // cleanPath leaves the steps that climb above the root: "xl/../../a.xml" comes out as
    // "../a.xml" and is taken as "a.xml".
    while (clean.startsWith(u"../"))
        clean.remove(0, 3);
    return clean;
}

// Opens the part and hands `visit` its tokens up to the end, with the
// reader positioned on each; false, with the reason in `error`, when the
// part cannot be read or its XML is broken, or as soon as `visit` returns
// false (having said why). Every part of the workbook is read so.
template <typename Visit>
bool readPart(ZipArchive& archive, const QString& part, qint64 ceiling, QString& error, Visit visit)
{
    XmlPart xml;
    if (!xml.open(archive, part, ceiling, error))
        return false;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            return true;
        if (token == QXmlStreamReader::Invalid) {
            error = xml.failure();
            return false;
        }
        if (!visit(token, xml.xml()))
            return false;
    }
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part name gives "_rels/.rels",
// the relationships of the package itself, which is how loadWorkbook starts.
QString relationshipsPartOf(const QString& part)
{
    const QString folder = folderOf(part);
    return folder + QStringLiteral("_rels/") + part.mid(folder.size()) + QStringLiteral(".rels");
}

// The relationships of a part; a missing relationships part is none.
bool readRelationships(ZipArchive& archive, const QString& part, qint64 ceiling,
                       std::vector<Relationship>& relationships, QString& error)
{
    const QString relsPart = relationshipsPartOf(part);
    if (!archive.contains(relsPart))
        return true;
    const QString folder = folderOf(part);
    const auto add = [&](QXmlStreamReader::TokenType token, QXmlStreamReader& reader) {
        if (token != QXmlStreamReader::StartElement || reader.name() != u"Relationship")
            return true;
        const auto attributes = reader.attributes();
        // An external target lies outside the package, so it must not be resolved to a part name.
        if (attributes.value(QLatin1StringView("TargetMode")) == u"External")
            return true;
        relationships.push_back({attributes.value(QLatin1StringView("Id")).toString(),
                                 attributes.value(QLatin1StringView("Type")).toString(),
                                 resolvePart(folder, attributes.value(QLatin1StringView("Target")).toString())});
        return true;
    };
    return readPart(archive, relsPart, ceiling, error, add);
}

// Compares only the end of the type, because the transitional and strict forms of the standard
// begin their type names differently. The slash in the suffix keeps "/styles" from matching
// "tableStyles". The pointer is null when nothing matches and holds only while the vector is
// unchanged.
const Relationship* findByType(const std::vector<Relationship>& relationships, QStringView suffix)
{
    for (const Relationship& relationship : relationships) {
        if (relationship.type.endsWith(suffix))
            return &relationship;
    }
    return nullptr;
}

// Called once no workbook was found, to word the message. A mimetype entry that cannot be read is
// therefore no error of its own; the next guess is tried.
QString whatKindOfZip(ZipArchive& archive, qint64 ceiling)
{
    QByteArray mimetype;
    QString ignored;
    if (archive.contains(QStringLiteral("mimetype"))
        && archive.readPart(QStringLiteral("mimetype"), ceiling, mimetype, ignored)
        && mimetype.contains("opendocument.spreadsheet"))
        return QStringLiteral(u"这是 OpenDocument 表格（.ods）：请另存为 Excel 工作簿（.xlsx）或 CSV 后再导入");
    if (archive.contains(QStringLiteral("word/document.xml")))
        return QStringLiteral(u"这是 Word 文档，不是表格");
    if (archive.contains(QStringLiteral("ppt/presentation.xml")))
        return QStringLiteral(u"这是 PowerPoint 演示文稿，不是表格");
    return QStringLiteral(u"这是 zip 压缩文件，不是 Excel 工作簿（.xlsx）");
}

}  // namespace

bool loadWorkbook(ZipArchive& archive, qint64 ceiling, Workbook& workbook,
                  SheetResult::Status& status, QString& error)
{
    // The default for each early return below; only the places that recognise another kind of file
    // change it.
    status = Status::Broken;
    std::vector<Relationship> package;
    if (!readRelationships(archive, QString(), ceiling, package, error))
        return false;
    // Word and PowerPoint files have a relationship of this type too, so the root element is
    // checked further down.
    const Relationship* office = findByType(package, u"/officeDocument");
    if (!office || !archive.contains(office->target)) {
        status = Status::NotASheet;
        error = whatKindOfZip(archive, ceiling);
        return false;
    }
    const QString workbookPart = office->target;
    // The workbook part of an .xlsb is binary. Caught here, it gets a helpful message and not one
    // about broken XML.
    if (workbookPart.endsWith(u".bin", Qt::CaseInsensitive)) {
        status = Status::NotASheet;
        error = QStringLiteral(u"这是 Excel 二进制工作簿（.xlsb）：请另存为 Excel 工作簿（.xlsx）或 CSV 后再导入");
        return false;
    }
    std::vector<Relationship> relationships;
    if (!readRelationships(archive, workbookPart, ceiling, relationships, error))
        return false;
    // When there is none the name stays empty, and readXlsx loads no strings.
    if (const Relationship* strings = findByType(relationships, u"/sharedStrings"))
        workbook.sharedStringsPart = strings->target;
    if (const Relationship* styles = findByType(relationships, u"/styles"))
        workbook.stylesPart = styles->target;

    bool root = true;
    bool seenView = false;
    const bool read = readPart(archive, workbookPart, ceiling, error, [&](QXmlStreamReader::TokenType token,
                                                                          QXmlStreamReader& reader) {
        if (token != QXmlStreamReader::StartElement)
            return true;
        const QStringView name = reader.name();
        // The first start element is the root; it decides whether the rest is read at all.
        if (root) {
            root = false;
            if (name != u"workbook") {
                status = Status::NotASheet;
                error = name == u"document"       ? QStringLiteral(u"这是 Word 文档，不是表格")
                        : name == u"presentation" ? QStringLiteral(u"这是 PowerPoint 演示文稿，不是表格")
                                                  : QStringLiteral(u"这是 zip 压缩文件，不是 Excel 工作簿（.xlsx）");
                return false;
            }
            return true;
        }
        const auto attributes = reader.attributes();
        if (name == u"workbookPr") {
            workbook.date1904 = isOoxmlTrue(attributes.value(QLatin1StringView("date1904")));
        } else if (name == u"workbookView" && !seenView) {
            // Each window of the workbook has a view; the first is the one it opens in.
            seenView = true;
            // A missing or unreadable number gives 0, the first sheet. The range is checked in
            // shownSheet, once the sheets are known.
            workbook.activeTab = attributes.value(QLatin1StringView("activeTab")).toLongLong();
        } else if (name == u"sheet") {
            WorkbookSheet sheet;
            sheet.name = attributes.value(QLatin1StringView("name")).toString();
            const QStringView state = attributes.value(QLatin1StringView("state"));
            sheet.hidden = state == u"hidden" || state == u"veryHidden";
            for (const auto& attribute : attributes) {
                // The wanted id is the one with a namespace, usually written r:id. Any namespace
                // will do, since the prefix is free and the two forms of the standard use
                // different ones.
                if (attribute.name() != u"id" || attribute.namespaceUri().isEmpty())
                    continue;
                // If an id occurs twice, the last relationship counts. Without a match part stays
                // empty, which readXlsx reports as damage if that sheet is chosen.
                for (const Relationship& relationship : relationships) {
                    if (relationship.id == attribute.value()) {
                        sheet.part = relationship.target;
                        sheet.worksheet = relationship.type.endsWith(u"/worksheet");
                    }
                }
            }
            // Added even without a part, because activeTab counts positions in the full list.
            workbook.sheets.push_back(sheet);
        }
        return true;
    });
    if (!read)
        return false;
    if (workbook.sheets.empty()) {
        error = QStringLiteral(u"工作簿里没有工作表");
        return false;
    }
    return true;
}

// Appends the items to chars_ and notes where each one ends. "ab", an empty item and "c" give
// "abc" with the ends 2, 2 and 3, so at(1) is the empty view from 2 to 2.
bool SharedStrings::load(ZipArchive& archive, const QString& part, qint64 ceiling, QString& error)
{
    // The text of a string item is in <t>, directly or in rich text runs
    // <r><t>; the phonetic guides in <rPh><t> are not part of it.
    bool inItem = false;
    bool inText = false;
    qsizetype itemStart = 0;
    return readPart(archive, part, ceiling, error, [&](QXmlStreamReader::TokenType token, QXmlStreamReader& reader) {
        switch (token) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            if (name == u"si") {
                inItem = true;
                itemStart = chars_.size();
            } else if (inItem && (name == u"rPh" || name == u"phoneticPr")) {
                // Skipping consumes the t elements inside, which would otherwise set inText and
                // add the phonetic guide to the string.
                reader.skipCurrentElement();
            } else if (inItem && name == u"t") {
                inText = true;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inText)
                chars_ += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = reader.name();
            if (name == u"t") {
                inText = false;
            } else if (name == u"si" && inItem) {
                inItem = false;
                // Decoding waits for the end of the item, since an escape such as _x000D_ may
                // arrive in pieces. The search for "_x" spares the other items the copy.
                if (QStringView(chars_).mid(itemStart).contains(u"_x")) {
                    QString item = chars_.mid(itemStart);
                    decodeOoxmlEscapes(item);
                    // The decoded text may differ in length, so the tail is replaced before its
                    // end is recorded. Earlier ends are at most itemStart and stay right.
                    chars_.truncate(itemStart);
                    chars_ += item;
                }
                // Checked before the cast below, which would cut a larger offset down to a wrong
                // one.
                if (chars_.size() > qsizetype(UINT32_MAX)) {
                    error = QStringLiteral(u"%1 的共享字符串过多").arg(part);
                    return false;
                }
                // Empty items get an entry too; leaving one out would shift the index of each
                // string after it.
                ends_.push_back(quint32(chars_.size()));
            }
            break;
        }
        default:
            break;
        }
        return true;
    });
}

// Collects the format codes and the format id of each style first and joins them after the
// reading, so the order of the two lists in the part does not matter. If the reading fails,
// formats_ is left as it was.
bool CellFormats::load(ZipArchive& archive, const QString& part, qint64 ceiling, QString& error)
{
    std::map<int, QString> codes;
    std::vector<int> styleFormatIds;
    // xf elements also occur in cellStyleXfs. Counting those would shift the positions that the
    // cells' s attributes refer to.
    bool inCellXfs = false;
    const bool read = readPart(archive, part, ceiling, error, [&](QXmlStreamReader::TokenType token,
                                                                  QXmlStreamReader& reader) {
        const QStringView name = reader.name();
        if (token == QXmlStreamReader::EndElement && name == u"cellXfs")
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            return true;
        const auto attributes = reader.attributes();
        if (name == u"numFmt") {
            codes[attributes.value(QLatin1StringView("numFmtId")).toInt()] = attributes.value(QLatin1StringView("formatCode")).toString();
        } else if (name == u"cellXfs") {
            inCellXfs = true;
        } else if (name == u"xf" && inCellXfs) {
            if (styleFormatIds.size() >= kMaxCellStyles) {
                error = QStringLiteral(u"%1 的单元格样式超过 %2 个：文件已损坏").arg(part).arg(kMaxCellStyles);
                return false;
            }
            styleFormatIds.push_back(attributes.value(QLatin1StringView("numFmtId")).toInt());
            reader.skipCurrentElement();
        }
        return true;
    });
    if (!read)
        return false;
    // Each id is parsed once and the result copied for the other styles that use it: 5000 styles
    // sharing 3 ids need 3 parses.
    std::map<int, NumberFormat> byId;
    formats_.reserve(styleFormatIds.size());
    for (int id : styleFormatIds) {
        auto found = byId.find(id);
        if (found == byId.end()) {
            const auto code = codes.find(id);
            // A code given in the file goes before the built-in one for the same id.
            const QString text = code != codes.end() ? code->second : NumberFormat::builtinCode(id);
            // An id with no code from either source still gets an entry, so the styles after it
            // keep their positions.
            found = byId.emplace(id, text.isEmpty() ? NumberFormat::unknown(id) : NumberFormat::parse(text)).first;
        }
        formats_.push_back(found->second);
    }
    return true;
}

}  // namespace sheet::detail
