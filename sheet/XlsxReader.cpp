/*
 * Reads one worksheet of an XLSX file and hands its rows, one at a time, to a callback. readXlsx
 * opens the zip, loads the workbook data, settles which sheet to read and loads the styles and
 * shared strings; these come before the sheet because its cells refer to them only by number.
 * SheetStream then walks the sheet's XML token by token, gathers each row in a single reused Row
 * and turns a cell's raw text into a typed value when the cell ends. Reading stops at the first
 * failure, which is left in the SheetResult.
 */
#include "sheet/XlsxReader.h"

#include "sheet/OoxmlText.h"
#include "sheet/SheetFailure.h"
#include "sheet/XlsxWorkbook.h"
#include "sheet/XmlPart.h"

#include <QDateTime>

namespace sheet::detail {
namespace {

using Status = SheetResult::Status;
using Kind = Cell::Kind;

constexpr int kExcelRows = 1048576;

// The value types of a cell's t attribute.
enum class ValueType { Number, Shared, Inline, Formula, Bool, Error, Date, Unknown };

// An absent t attribute arrives as an empty view and means a number. Unknown makes startCell
// refuse the sheet, so that a value of some other type is not passed on as a wrong one.
ValueType valueType(QStringView t)
{
    if (t.isEmpty() || t == u"n")
        return ValueType::Number;
    if (t == u"s")
        return ValueType::Shared;
    if (t == u"inlineStr")
        return ValueType::Inline;
    if (t == u"str")
        return ValueType::Formula;
    if (t == u"b")
        return ValueType::Bool;
    if (t == u"e")
        return ValueType::Error;
    if (t == u"d")
        return ValueType::Date;
    return ValueType::Unknown;
}

// "C7" -> 2; -1 when the reference holds no column letters, -2 when it is
// beyond any sheet.
int columnOf(QStringView reference)
{
    // The letters are digits of a base 26 without a zero, A being 1 and Z 26, hence the 1 taken
    // off at the end: "AA5" gives 1, then 1 * 26 + 1 = 27, and returns 26. The row digits end the
    // loop and are not compared with the row.
    int column = 0;
    qsizetype k = 0;
    for (; k < reference.size(); ++k) {
        const char16_t c = reference[k].unicode();
        const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        if (upper < u'A' || upper > u'Z')
            break;
        column = column * 26 + (upper - u'A' + 1);
        // Stops long before int could overflow: from at most 1048576, one more letter leads to
        // some 27 million.
        if (column > 1 << 20)
            return -2;
    }
    return k == 0 ? -1 : column - 1;
}

// inRow_, cell_, inInline_ and inValue_ record how deep in the sheet the reading is. One object
// reads one sheet, as nothing sets rowNumber_ back for a second.
class SheetStream {
public:
    SheetStream(const QString& path, const SheetOptions& options, const SharedStrings& strings,
                const CellFormats& formats, bool date1904,
                const std::function<bool(const Row&)>& onRow, SheetResult& result)
        : path_(path), limits_(options.limits), strings_(strings), formats_(formats),
          date1904_(date1904), onRow_(onRow), result_(result)
    {
    }

    void run(XmlPart& xml);

private:
    // These return false only after error() has filled result_; run then returns at once, so no
    // later message replaces the first.
    bool startRow(const QXmlStreamAttributes& attributes);
    bool startCell(const QXmlStreamAttributes& attributes);
    bool appendText(QStringView text);
    bool endCell();
    bool showNumber(Cell& cell, const NumberFormat& format);
    // The column counts from 0; -1 goes with messages about the whole row or a cell outside the
    // allowed columns.
    bool error(const QString& what, int column)
    {
        fail(result_, Status::Broken, path_, what, rowNumber_, column);
        return false;
    }

    // References, not copies: what the constructor is given must outlive the object.
    const QString& path_;
    const SheetLimits& limits_;
    const SharedStrings& strings_;
    const CellFormats& formats_;
    const bool date1904_;
    const std::function<bool(const Row&)>& onRow_;
    SheetResult& result_;

    // Reused for each row so that its strings can keep their buffers. The callback gets a
    // reference and must copy whatever it needs after it returns.
    Row row_;
    int rowNumber_ = 0;
    bool inRow_ = false;
    // How many cells at the front of row_.cells belong to the current row, and so also the column
    // taken by a cell without a reference. Cells beyond it are left from the row before.
    int cellCount_ = 0;
    qsizetype rowCharacters_ = 0;
    // Null between cells. It points into row_.cells, so the vector must not be resized while this
    // is set.
    Cell* cell_ = nullptr;
    int column_ = -1;
    ValueType type_ = ValueType::Number;
    qsizetype style_ = 0;
    // Set by the element and not by its text, so that an empty v element can be told from a
    // missing one.
    bool hasValue_ = false;
    bool hasFormula_ = false;
    bool inValue_ = false;  // <v>, or <t> of an inline string
    bool inInline_ = false;
};

// Row numbers must rise, though gaps are fine: after row 3 a row 7 is accepted, while a second 3
// or a 2 is refused. A row without a number follows the last one, so it would be 4.
bool SheetStream::startRow(const QXmlStreamAttributes& attributes)
{
    const QStringView r = attributes.value(QLatin1StringView("r"));
    int number = rowNumber_ + 1;
    if (!r.isEmpty()) {
        bool ok = false;
        number = r.toInt(&ok);
        if (!ok || number < 1 || number > kExcelRows)
            return error(QStringLiteral(u"行号 “%1” 无效").arg(r), -1);
        if (number <= rowNumber_)
            return error(QStringLiteral(u"行号 %1 重复或倒序：文件已损坏").arg(number), -1);
    } else if (number > kExcelRows) {
        // Rows without numbers count on from the last: a few megabytes of
        // "<row/>" go beyond any sheet.
        return error(QStringLiteral(u"工作表超过 %1 行：文件已损坏，或是有意做大的").arg(kExcelRows), -1);
    }
    rowNumber_ = number;
    row_.hidden = isOoxmlTrue(attributes.value(QLatin1StringView("hidden")));
    inRow_ = true;
    cellCount_ = 0;
    rowCharacters_ = 0;
    return true;
}

bool SheetStream::startCell(const QXmlStreamAttributes& attributes)
{
    const QStringView r = attributes.value(QLatin1StringView("r"));
    int column = cellCount_;
    if (!r.isEmpty()) {
        column = columnOf(r);
        if (column == -1)
            return error(QStringLiteral(u"单元格引用 “%1” 无效").arg(r), cellCount_);
    }
    // Also catches the -2 of columnOf. This has to come before the resize below, or a single
    // reference far to the right would allocate a row of that width.
    if (column < 0 || column >= limits_.columns)
        return error(QStringLiteral(u"单元格 “%1” 超出了 %2 列").arg(r).arg(limits_.columns), -1);
    // cellCount_ is one past the last cell: after C (column 2) it is 3, so a second C or a B fails
    // here.
    if (column < cellCount_)
        return error(QStringLiteral(u"单元格 %1 重复或倒序：文件已损坏").arg(r), column);
    type_ = valueType(attributes.value(QLatin1StringView("t")));
    if (type_ == ValueType::Unknown)
        return error(QStringLiteral(u"未知的单元格类型 “%1”").arg(attributes.value(QLatin1StringView("t"))), column);
    const QStringView s = attributes.value(QLatin1StringView("s"));
    // A style that is not a number becomes 0; one beyond the table gets the General format from
    // CellFormats::at.
    style_ = s.isEmpty() ? 0 : s.toLongLong();
    if (row_.cells.size() <= size_t(column))
        row_.cells.resize(size_t(column) + 1);
    // Resets the new cell and those the file left out before it: with only A read and D next, k
    // runs over 1, 2 and 3, and B and C stay empty. Without this they could show values of an
    // earlier row.
    for (int k = cellCount_; k <= column; ++k) {
        Cell& cell = row_.cells[size_t(k)];
        cell.kind = Kind::Empty;
        cell.text.resize(0);
        cell.shown.resize(0);
        cell.number = 0;
        cell.format = QString();
    }
    // Taken after the resize, which may move the cells.
    cell_ = &row_.cells[size_t(column)];
    column_ = column;
    cellCount_ = column + 1;
    hasValue_ = false;
    hasFormula_ = false;
    return true;
}

// The reader may deliver one value in several pieces, so text is appended and both limits are
// checked after each piece, before the value is complete.
bool SheetStream::appendText(QStringView text)
{
    cell_->text += text;
    rowCharacters_ += text.size();
    if (rowCharacters_ > limits_.rowCharacters)
        return error(QStringLiteral(u"这一行超过 %1 个字符，不像是考生表格").arg(limits_.rowCharacters), -1);
    if (cell_->text.size() > limits_.cellCharacters)
        return error(QStringLiteral(u"单元格超过 %1 个字符").arg(limits_.cellCharacters), column_);
    return true;
}

// A number its format cannot show still reaches the caller, marked Unshowable and with its general
// form in shown. The result is always true, which lets endCell return the call itself.
bool SheetStream::showNumber(Cell& cell, const NumberFormat& format)
{
    cell.format = format.code();
    const bool shown = format.show(cell.number, date1904_, cell.shown);
    if (!shown) {
        cell.kind = Kind::Unshowable;
        cell.shown = generalNumber(cell.number);
    } else {
        cell.kind = format.kind() == NumberFormat::Class::Date ? Kind::Date : Kind::Number;
    }
    return true;
}

// Turns the text gathered since startCell into the cell's kind, number and shown text. Formulas
// without a result are sorted out first, because an empty text would fail further down as a
// number, a string index or a truth value.
bool SheetStream::endCell()
{
    Cell& cell = *cell_;
    // A program that writes formulas without their results leaves out the
    // value or leaves it empty; a spreadsheet stores one for each formula
    // (for a result that is empty text, an empty one of type str).
    if (hasFormula_ && (!hasValue_ || (cell.text.isEmpty() && type_ != ValueType::Formula))) {
        cell.kind = Kind::Uncalculated;
        cell.text.resize(0);
        return true;
    }
    // No value element, as in a cell that has only a style: the kind stays Empty, as startCell set
    // it.
    if (!hasValue_) {
        cell.text.resize(0);
        return true;
    }
    switch (type_) {
    case ValueType::Shared: {
        bool ok = false;
        const qsizetype index = QStringView(cell.text).trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index >= strings_.size())
            return error(QStringLiteral(u"共享字符串编号 “%1” 不存在：文件已损坏").arg(cell.text), column_);
        const QStringView string = strings_.at(index);
        // Counted for each cell that names the string, and before the copy: a long string costs
        // the sheet only a few digits, however many cells repeat it.
        rowCharacters_ += string.size();
        if (string.size() > limits_.cellCharacters || rowCharacters_ > limits_.rowCharacters)
            return error(QStringLiteral(u"单元格或这一行的文字过长，不像是考生表格"), column_);
        // Until here text held the index. The string's escapes were decoded when the strings were
        // loaded, so they must not be decoded a second time.
        cell.text.resize(0);
        cell.text += string;
        cell.kind = cell.text.isEmpty() ? Kind::Empty : Kind::Text;
        return true;
    }
    case ValueType::Inline:
    case ValueType::Formula:
        decodeOoxmlEscapes(cell.text);
        cell.kind = cell.text.isEmpty() ? Kind::Empty : Kind::Text;
        return true;
    case ValueType::Bool:
        if (cell.text != u"0" && cell.text != u"1")
            return error(QStringLiteral(u"逻辑值 “%1” 无效").arg(cell.text), column_);
        cell.kind = Kind::Bool;
        cell.number = cell.text == u"1" ? 1 : 0;
        cell.shown = cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return true;
    case ValueType::Error:
        cell.kind = Kind::Error;
        cell.shown = cell.text;
        return true;
    case ValueType::Date: {
        QDateTime when = QDateTime::fromString(cell.text, Qt::ISODateWithMs);
        // What does not parse as a date and time is tried as a date alone, at midnight.
        if (!when.isValid())
            when = QDateTime(QDate::fromString(cell.text, Qt::ISODate), QTime(0, 0));
        if (!when.isValid())
            return error(QStringLiteral(u"日期 “%1” 无效").arg(cell.text), column_);
        // Day 0 of each date system. 30 December 1899 gives Excel's serials from 1 March 1900 on,
        // since Excel counts a 29 February 1900 that never was: 1900-03-01 is day 61, and noon
        // adds 43200000 / 86400000 = 0.5, giving 61.5.
        const QDate epoch = date1904_ ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        cell.number = double(epoch.daysTo(when.date())) + when.time().msecsSinceStartOfDay() / 86400000.0;
        const NumberFormat& format = formats_.at(style_);
        // Under a date format the value is shown like any other date; under another format the
        // file's own text is shown, and the kind is still Date.
        if (format.kind() == NumberFormat::Class::Date)
            return showNumber(cell, format);
        cell.kind = Kind::Date;
        cell.shown = cell.text;
        cell.format = format.code();
        return true;
    }
    case ValueType::Number: {
        bool ok = false;
        cell.number = QStringView(cell.text).trimmed().toDouble(&ok);
        if (!ok)
            return error(QStringLiteral(u"数值 “%1” 无效").arg(cell.text), column_);
        return showNumber(cell, formats_.at(style_));
    }
    case ValueType::Unknown:
        break;
    }
    return true;
}

// What a token means depends on the depth reached: sheetData, row, cell, value. Within sheetData,
// unwanted elements are passed with skipCurrentElement, which also consumes their end, so the end
// branch sees only elements that were entered.
void SheetStream::run(XmlPart& part)
{
    QXmlStreamReader& xml = part.xml();
    bool inSheetData = false;
    for (;;) {
        switch (part.next()) {
        case QXmlStreamReader::EndDocument:
            return;
        case QXmlStreamReader::Invalid:
            fail(result_, Status::Broken, path_, part.failure(), rowNumber_);
            return;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (!inSheetData) {
                // Other elements are not skipped here: the root encloses sheetData, and skipping
                // it would pass over all the data.
                if (name == u"sheetData")
                    inSheetData = true;
                break;
            }
            if (!inRow_) {
                if (name != u"row") {
                    xml.skipCurrentElement();
                } else if (!startRow(xml.attributes())) {
                    return;
                }
            } else if (!cell_) {
                if (name != u"c") {
                    xml.skipCurrentElement();
                } else if (!startCell(xml.attributes())) {
                    return;
                }
            } else if (name == u"v" && !inInline_) {
                inValue_ = true;
                hasValue_ = true;
                cell_->text.resize(0);
            } else if (name == u"is" && !inInline_) {
                inInline_ = true;
                hasValue_ = true;
                // Cleared here and not at each t, because a rich inline string spreads its text
                // over several runs, which are joined.
                cell_->text.resize(0);
            } else if (inInline_ && name == u"t") {
                inValue_ = true;
            } else if (name == u"f" && !inInline_) {
                hasFormula_ = true;
                xml.skipCurrentElement();
            } else if (!(inInline_ && name == u"r")) {
                xml.skipCurrentElement();  // phonetic runs, extensions
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inValue_ && !appendText(xml.text()))
                return;
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = xml.name();
            if (name == u"v" || name == u"t") {
                inValue_ = false;
            } else if (name == u"is") {
                inInline_ = false;
            } else if (name == u"c" && cell_) {
                if (!endCell())
                    return;
                cell_ = nullptr;
            } else if (name == u"row" && inRow_) {
                inRow_ = false;
                row_.number = rowNumber_;
                // Drops cells left from a longer earlier row. A row without cells is still handed
                // over, empty; rows absent from the file are not, so the callback has to go by
                // number.
                row_.cells.resize(size_t(cellCount_));
                row_.bytesTotal = part.bytesTotal();
                row_.bytesRead = row_.bytesTotal > 0 ? qMin(part.bytesRead(), row_.bytesTotal) : part.bytesRead();
                if (!onRow_(row_)) {
                    // Not a failure: the status is left alone and the rest of the sheet stays
                    // unread.
                    result_.stopped = true;
                    return;
                }
            } else if (name == u"sheetData") {
                // What follows (merged cells, print setup) holds no values,
                // but the zip's checksum covers it.
                if (!part.readToEnd())
                    fail(result_, Status::Broken, path_, part.failure());
                return;
            }
            break;
        }
        default:
            break;
        }
    }
}

// The sheet a person sees on opening the workbook: the active one, unless it
// is hidden (a workbook saved by a program may say so) or a chart, else the
// first visible worksheet, else the first visible sheet of any kind; null
// when every sheet is hidden.
const WorkbookSheet* shownSheet(const Workbook& workbook)
{
    const auto& sheets = workbook.sheets;
    // The index comes from the file and may lie outside the list.
    if (workbook.activeTab >= 0 && workbook.activeTab < qsizetype(sheets.size())) {
        const WorkbookSheet& active = sheets[size_t(workbook.activeTab)];
        if (!active.hidden && active.worksheet)
            return &active;
    }
    const WorkbookSheet* firstVisible = nullptr;
    for (const WorkbookSheet& sheet : sheets) {
        if (sheet.hidden)
            continue;
        if (sheet.worksheet)
            return &sheet;
        if (!firstVisible)
            firstVisible = &sheet;
    }
    // Reached only without a visible worksheet. Returning a chart sheet lets readXlsx say what it
    // is.
    return firstVisible;
}

}  // namespace

// Damage in the sheet shows only as it is read, possibly after its last row, so onRow may have
// been called for many rows of a file that ends as Broken. Only the result tells whether the rows
// are complete.
SheetResult readXlsx(const QString& path, const SheetOptions& options,
                     const std::function<bool(const Row&)>& onRow)
{
    SheetResult result;
    result.format = SheetFormat::Xlsx;
    const SheetLimits& limits = options.limits;
    QString error;
    ZipArchive archive;
    if (!archive.open(path, error)) {
        fail(result, Status::Broken, path, error);
        return result;
    }
    Workbook workbook;
    Status status = Status::Broken;
    if (!loadWorkbook(archive, limits.smallPartBytes, workbook, status, error)) {
        fail(result, status, path, error);
        return result;
    }
    for (const WorkbookSheet& sheet : workbook.sheets)
        result.sheetNames << sheet.name;

    const WorkbookSheet* chosen = shownSheet(workbook);
    if (!chosen && options.sheetName.isEmpty()) {
        fail(result, Status::NoSuchSheet, path,
             QStringLiteral(u"工作簿里的工作表都是隐藏的（%1）；请指明要读哪一张")
                 .arg(QStringLiteral(u"“") + result.sheetNames.join(u"”、“") + QStringLiteral(u"”")));
        return result;
    }
    // A name from the caller overrides the default choice and may pick a hidden sheet.
    if (!options.sheetName.isEmpty()) {
        chosen = nullptr;
        for (const WorkbookSheet& sheet : workbook.sheets) {
            if (sheet.name.compare(options.sheetName, Qt::CaseInsensitive) == 0) {
                chosen = &sheet;
                break;
            }
        }
        if (!chosen) {
            fail(result, Status::NoSuchSheet, path,
                 QStringLiteral(u"没有名为 “%1” 的工作表；工作簿里的工作表有：%2")
                     .arg(options.sheetName, QStringLiteral(u"“") + result.sheetNames.join(u"”、“")
                                                + QStringLiteral(u"”")));
            return result;
        }
    }
    result.sheetName = chosen->name;
    result.sheetHidden = chosen->hidden;
    if (!chosen->worksheet || !archive.contains(chosen->part)) {
        // A worksheet without its part, or a sheet without a relationship, is damage; a sheet of
        // another kind is merely NotASheet.
        fail(result, chosen->part.isEmpty() || chosen->worksheet ? Status::Broken : Status::NotASheet,
             path,
             chosen->worksheet || chosen->part.isEmpty()
                 ? QStringLiteral(u"工作表 “%1” 的内容不在文件里：文件已损坏").arg(chosen->name)
                 : QStringLiteral(u"“%1” 是图表或对话框工作表，不是数据表").arg(chosen->name));
        return result;
    }

    CellFormats formats;
    // Either part may be absent. Without styles each cell gets General; without strings any cell
    // that refers to one is refused.
    if (!workbook.stylesPart.isEmpty() && archive.contains(workbook.stylesPart)
        && !formats.load(archive, workbook.stylesPart, limits.smallPartBytes, error)) {
        fail(result, Status::Broken, path, error);
        return result;
    }
    SharedStrings strings;
    if (!workbook.sharedStringsPart.isEmpty() && archive.contains(workbook.sharedStringsPart)
        && !strings.load(archive, workbook.sharedStringsPart, limits.sharedStringsBytes, error)) {
        fail(result, Status::Broken, path, error);
        return result;
    }
    XmlPart sheetXml;
    if (!sheetXml.open(archive, chosen->part, limits.sheetPartBytes, error, limits.xmlRunBytes,
                       limits.xmlNesting)) {
        fail(result, Status::Broken, path, error);
        return result;
    }
    SheetStream(path, options, strings, formats, workbook.date1904, onRow, result).run(sheetXml);
    return result;
}

}  // namespace sheet::detail
