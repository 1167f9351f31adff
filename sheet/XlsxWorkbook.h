#pragma once

// What a worksheet needs from the rest of an XLSX workbook: where its part
// is, the shared strings, the cell styles' number formats, the date system.

#include "sheet/NumberFormat.h"
#include "sheet/SheetReader.h"
#include "sheet/ZipArchive.h"

#include <vector>

namespace sheet::detail {

struct WorkbookSheet {
    QString name;
    QString part;   // empty when the relationship is missing
    bool worksheet = false;  // not a chart or dialog sheet
    bool hidden = false;     // hidden or "very hidden" (shown by no menu)
};

struct Workbook {
    std::vector<WorkbookSheet> sheets;
    QString sharedStringsPart;
    QString stylesPart;
    bool date1904 = false;
    // The sheet shown when the workbook opens, by position in `sheets`.
    qsizetype activeTab = 0;
};

// The strings of sharedStrings.xml, kept in one buffer.
class SharedStrings {
public:
    qsizetype size() const { return qsizetype(ends_.size()); }
    QStringView at(qsizetype index) const
    {
        const qsizetype begin = index == 0 ? 0 : qsizetype(ends_[size_t(index - 1)]);
        return QStringView(chars_).mid(begin, qsizetype(ends_[size_t(index)]) - begin);
    }
    bool load(ZipArchive& archive, const QString& part, qint64 ceiling, QString& error);

private:
    QString chars_;
    std::vector<quint32> ends_;  // the part's size limit keeps them below 2^32
};

// The number format of each cell style (the s attribute of a cell). Excel
// holds at most 64,000 of them.
class CellFormats {
public:
    const NumberFormat& at(qsizetype style) const
    {
        return style >= 0 && style < qsizetype(formats_.size()) ? formats_[size_t(style)] : general_;
    }
    bool load(ZipArchive& archive, const QString& part, qint64 ceiling, QString& error);

private:
    std::vector<NumberFormat> formats_;
    NumberFormat general_ = NumberFormat::parse(QStringLiteral("General"));
};

// Reads the package and workbook relationships and the workbook part. On
// failure sets status (NotASheet or Broken) and the message.
bool loadWorkbook(ZipArchive& archive, qint64 ceiling, Workbook& workbook,
                  SheetResult::Status& status, QString& error);

}  // namespace sheet::detail
