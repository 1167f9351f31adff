/*
 * Generates exam candidates as a pure function of the row number and writes them as a CSV or XLSX
 * file. ensureCsv and ensureXlsx go through writeOnce, which has writeCsv or writeXlsx fill a
 * temporary file; both loop from 0, where 0 stands for the header and 1 upwards for candidates.
 * Since row keeps no state, both formats carry the same people, and other code can ask for a
 * candidate's cells without reading a sheet. The column order is shared by header, row and both
 * writers.
 */
#include "BenchSheets.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <zip.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace benchsheets {
namespace {

constexpr const char16_t* kSurnames[] = {
    u"张", u"王", u"李", u"刘", u"陈", u"杨", u"赵", u"黄", u"周", u"吴", u"徐", u"孙",
    u"胡", u"朱", u"高", u"林", u"何", u"郭", u"马", u"罗", u"梁", u"宋", u"郑", u"谢",
    u"欧阳", u"司马", u"诸葛", u"上官",
};
constexpr const char16_t* kGivenNames[] = {
    u"伟", u"芳", u"娜", u"秀英", u"敏", u"静", u"丽", u"强", u"磊", u"军", u"洋", u"勇",
    u"艳", u"杰", u"娟", u"涛", u"明", u"超", u"秀兰", u"霞", u"平", u"刚", u"桂英", u"子涵",
    u"浩然", u"雨桐", u"欣怡", u"梓轩", u"一诺", u"思远", u"嘉怡", u"俊杰",
};
// Names a GBK-only register could not hold: GB18030 two- and four-byte ones.
constexpr const char16_t* kRareNames[] = {u"刘䶮", u"王𬌗", u"陈堃𬭎", u"李喆", u"赵𬘭"};
constexpr const char16_t* kEthnicNames[] = {u"阿依古丽·买买提", u"热依汗古丽·艾力",
                                            u"扎西·多吉", u"迪丽娜尔·阿不都"};
constexpr const char* kAreas[] = {"110105", "510107", "350203", "330106",
                                  "320102", "370202", "440305", "420106"};
// Seats and rooms both stay below 100, which keeps them at two digits in the admission number.
constexpr int kSeatsPerRoom = 30;
constexpr int kRoomsPerUnit = 99;

// The entry a non-negative number picks, going round the table.
template <typename Entry, size_t size>
const Entry& pick(const Entry (&table)[size], long long n)
{
    return table[static_cast<size_t>(n) % size];
}

// The rarer kinds are tested first: row 97 takes entry 1 of the rare names, and row 8633, a
// multiple of both 97 and 89, is also a rare one. Other rows combine two tables; row 1 takes
// surname 7 and given name 13, counting from 0.
QString nameOf(long long n)
{
    if (n % 97 == 0)
        return QString::fromUtf16(pick(kRareNames, n / 97));
    if (n % 89 == 0)
        return QString::fromUtf16(pick(kEthnicNames, n / 89));
    return QString::fromUtf16(pick(kSurnames, n * 7)) + QString::fromUtf16(pick(kGivenNames, n * 13 + n / 5));
}

// Unique: a birth date per thousand rows from 1 Jan 1980, a serial within it.
QString idNumberOf(long long n)
{
    // Rows start at 1. Rows 1 to 1000 share the first date with serials 000 to 999, and row 1001
    // starts the next day at 000. The date and serial alone make the number unique, so the area
    // may repeat every eight rows.
    const long long index = n - 1;
    int days = static_cast<int>(index / 1000);
    int year = 1980, month = 1, day = 1;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (true) {
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        int length = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
        // length - day + 1 is the number of days left in the month, today included. With days = 31
        // on 1 January, 31 < 31 fails, the month uses up all 31 and the loop settles on 1 February
        // with none left.
        if (days < length - day + 1) {
            day += days;
            break;
        }
        days -= length - day + 1;
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    char digits[40];
    std::snprintf(digits, sizeof digits, "%s%04d%02d%02d%03lld", pick(kAreas, index),
                  year, month, day, index % 1000);
    // The check character is the weighted sum of the first 17 digits modulo 11, looked up in the
    // string below. Row 1 has 11010519800101000, whose sum is 114; 114 % 11 = 4 picks '8'.
    // Remainder 2 gives the letter X, so the result is not purely numeric.
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (digits[i] - '0') * kWeights[i];
    // This overwrites the terminator snprintf put after the 17 digits, hence the new one at 18.
    digits[17] = "10X98765432"[sum % 11];
    digits[18] = 0;
    return QString::fromLatin1(digits, 18);
}

// Seats fill a room, rooms fill a unit of 30 × 99 = 2970 rows, and the unit is written as four
// base-26 letters with A as zero. Row 1 is AAAA-01-01, row 31 is AAAA-02-01 and row 2971 is
// AAAB-01-01.
QString admissionNumberOf(long long n)
{
    const long long index = n - 1;
    const long long seat = index % kSeatsPerRoom + 1;
    const long long room = index / kSeatsPerRoom % kRoomsPerUnit + 1;
    long long unit = index / (kSeatsPerRoom * kRoomsPerUnit);
    char letters[5];
    // Fills from the right, because the remainder yields the lowest letter first.
    for (int i = 3; i >= 0; --i, unit /= 26)
        letters[i] = static_cast<char>('A' + unit % 26);
    letters[4] = 0;
    char text[24];
    std::snprintf(text, sizeof text, "%s-%02lld-%02lld", letters, room, seat);
    return QString::fromLatin1(text);
}

// Everyone in a room shares one session: rows 1 to 30 sit in the morning, 31 to 60 in the
// afternoon. The room count here runs on across units and does not restart after 99.
QString examTimeOf(long long n)
{
    const long long room = (n - 1) / kSeatsPerRoom;
    return room % 2 ? QStringLiteral("2026-06-07 14:00-16:00") : QStringLiteral("2026-06-07 09:00-11:00");
}

// Row 350 is a multiple of both 50 and 70 and gets the first remark. Most rows get an empty
// string, which writeCsv keeps as an empty last field and writeXlsx leaves out as a cell.
QString remarksOf(long long n)
{
    if (n % 50 == 0)
        return QStringLiteral(u"补考");
    if (n % 70 == 0)
        return QStringLiteral(u"请携带身份证原件");
    return {};
}

// Writes `path` whole or not at all: into path.partial, renamed at the end.
template <typename Fill>
bool writeOnce(const QString& path, Fill fill)
{
    // A file already at path is kept without checking its row count, so a different number of rows
    // needs a different path or the old file removed.
    if (QFile::exists(path))
        return true;
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!fill(partial)) {
        QFile::remove(partial);
        return false;
    }
    return QFile::rename(partial, path);
}

QByteArray xmlEscaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// One letter only, so column must be 0 to 25; row counts from 1. Column 1 in row 2 gives B2.
QByteArray cellReference(int column, long long row)
{
    return QByteArray(1, static_cast<char>('A' + column)) + QByteArray::number(row);
}

constexpr const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
    R"(</Types>)";
// The targets in the relationship parts must match the entry names used in writeXlsx, and the r:id
// in the workbook must match an Id in its relationships, or a reader cannot find the sheet.
constexpr const char kRootRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
constexpr const char kWorkbook[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="考生" sheetId="1" r:id="rId1"/></sheets></workbook>)";
constexpr const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(</Relationships>)";

// Drops an archive without writing it, so every early return in writeXlsx frees the handle.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Builds the sheet and the string table in memory, then packs all parts at once. Candidate n lands
// on sheet row n + 1, below the header.
bool writeXlsx(const QString& path, long long rows)
{
    // Shared strings in order of first use, as a spreadsheet program keeps them.
    QHash<QString, int> indexOf;
    QByteArray strings;
    QByteArray sheet =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    long long uses = 0;
    for (long long number = 0; number <= rows; ++number) {
        const Row cells = number == 0 ? header() : row(number);
        sheet += "<row r=\"" + QByteArray::number(number + 1) + "\">";
        for (int column = 0; column < 5; ++column) {
            if (cells[static_cast<size_t>(column)].isEmpty())
                continue;
            auto found = indexOf.constFind(cells[static_cast<size_t>(column)]);
            if (found == indexOf.constEnd()) {
                // The new index is the size before insertion, so the first string gets 0. It must
                // equal the position of the <si> element appended next, since a cell stores only
                // this index.
                found = indexOf.insert(cells[static_cast<size_t>(column)], int(indexOf.size()));
                strings += "<si><t>" + xmlEscaped(cells[static_cast<size_t>(column)]) + "</t></si>";
            }
            // Counts every reference, repeats included, for the count attribute; uniqueCount is
            // the number of distinct strings. The two session texts, for example, are stored once
            // each but used on every candidate row.
            ++uses;
            sheet += "<c r=\"" + cellReference(column, number + 1) + "\" t=\"s\"><v>" +
                     QByteArray::number(*found) + "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const QByteArray shared =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")" +
        QByteArray::number(uses) + "\" uniqueCount=\"" + QByteArray::number(indexOf.size()) +
        "\">" + strings + "</sst>";

    int error = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive)
        return false;
    const std::pair<const char*, QByteArray> parts[] = {
        {"[Content_Types].xml", kContentTypes},   {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", kWorkbook},           {"xl/_rels/workbook.xml.rels", kWorkbookRels},
        {"xl/sharedStrings.xml", shared},         {"xl/worksheets/sheet1.xml", sheet},
    };
    for (const auto& [name, bytes] : parts) {
        // The buffers outlive zip_close, which is when libzip reads them.
        zip_source_t* source = zip_source_buffer(archive.get(), bytes.constData(),
                                                 static_cast<zip_uint64_t>(bytes.size()), 0);
        if (!source || zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds, so a failed add leaves it
            // to be freed here; freeing null is harmless.
            zip_source_free(source);
            return false;
        }
    }
    if (zip_close(archive.get()) != 0)
        return false;
    // A successful zip_close has already freed the archive, so the pointer must be let go before
    // the deleter runs. After a failed close the handle is still open and the deleter discards it.
    archive.release();
    return true;
}

bool writeCsv(const QString& path, long long rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The UTF-8 byte order mark goes out once, ahead of the header.
    QByteArray chunk("\xEF\xBB\xBF");
    for (long long number = 0; number <= rows; ++number) {
        const Row cells = number == 0 ? header() : row(number);
        // Fields are joined without quoting, which works because none of the generated texts holds
        // a comma, a quote or a line break. New field texts must keep to that.
        chunk += QStringList(cells.begin(), cells.end()).join(u',').toUtf8() + "\r\n";
        if (chunk.size() > (1 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    // Writes what is left below the 1 MiB threshold. The explicit flush makes a late write error
    // show in the result, before writeOnce renames the file.
    return file.write(chunk) == chunk.size() && file.flush();
}

}  // namespace

Row header()
{
    return {QStringLiteral(u"姓名"), QStringLiteral(u"身份证号码"), QStringLiteral(u"准考证号"),
            QStringLiteral(u"考试时间"), QStringLiteral(u"其他事项")};
}

// Expects number from 1 up, as the helpers subtract 1 from it. The ID number must stay at index 1,
// where the photo writer reads it to name its files.
Row row(long long number)
{
    return {nameOf(number), idNumberOf(number), admissionNumberOf(number), examTimeOf(number),
            remarksOf(number)};
}

bool ensureCsv(const QString& path, long long rows)
{
    return writeOnce(path, [rows](const QString& partial) { return writeCsv(partial, rows); });
}

bool ensureXlsx(const QString& path, long long rows)
{
    return writeOnce(path, [rows](const QString& partial) { return writeXlsx(partial, rows); });
}

}  // namespace benchsheets
