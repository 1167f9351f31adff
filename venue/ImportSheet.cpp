/*
 * Imports a candidate list from a sheet into a register file. run turns down requests that cannot
 * work, then has readSheet hand each row to onRow, which looks for the header through findHeader
 * and afterwards passes the rows to takeCandidate. Candidates taken go to writer_, refused rows to
 * rejects_ when there is one, and the counts gather in report_. Photos follow the rows, because
 * they are matched against the candidates taken. Publishing comes last, the register before the
 * list of refused rows.
 */
#include "venue/ImportSheet.h"

#include "venue/CandidateRules.h"
#include "venue/IdTable.h"
#include "venue/PhotoImport.h"
#include "venue/RejectsFile.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/RegisterWriter.h"
#include "sheet/SheetReader.h"

#include <QFileInfo>

#include <array>
#include <optional>

namespace {

constexpr int kHeaderSearchRows = 10;
// Findings past this number are still counted, but the listener gets only their total.
constexpr int kMessagesShown = 100;

// The header names each column may carry.
struct HeaderName {
    Column column;
    const char16_t* name;
};
// Two of the names stand for the ID number, so a header row that carries both is refused as naming
// one field twice.
constexpr HeaderName kHeaderNames[] = {
    {Column::Name, u"姓名"},           {Column::IdNumber, u"身份证号码"},
    {Column::IdNumber, u"身份证号"},   {Column::AdmissionNumber, u"准考证号"},
    {Column::ExamTime, u"考试时间"},   {Column::Remarks, u"其他事项"},
};
// The exam time and the remarks may be missing from a sheet; takeCandidate then leaves their
// values as default ones.
constexpr Column kRequired[] = {Column::Name, Column::IdNumber, Column::AdmissionNumber};

// The whole trimmed cell must equal a listed name. A heading with further words in it matches
// nothing and is reported among the unused columns.
std::optional<Column> headerColumn(const QString& cell)
{
    const QString name = trimmedValue(cell);
    for (const HeaderName& header : kHeaderNames)
        if (name == QStringView(header.name))
            return header.column;
    return std::nullopt;
}

// Goes by what the cells show once trimmed, so a row of blanks is empty, and so is a row without
// cells.
bool isEmptyRow(const sheet::Row& row)
{
    for (const sheet::Cell& cell : row.cells)
        if (!trimmedValue(cell.display()).isEmpty())
            return false;
    return true;
}

// Passes on how the cell was stored beside the text it shows, since checkCandidate could not tell
// from the text alone whether it came from a number, a date or a failed formula.
IncomingValue incoming(const sheet::Cell& cell)
{
    using Kind = sheet::Cell::Kind;
    switch (cell.kind) {
    case Kind::Number:
        return {cell.display(), IncomingValue::Stored::Number};
    case Kind::Date:
        return {cell.display(), IncomingValue::Stored::Date};
    case Kind::Unshowable:
        return {cell.display(), IncomingValue::Stored::Unshowable};
    case Kind::Error:
        return {cell.display(), IncomingValue::Stored::FormulaError};
    case Kind::Uncalculated:
        return {cell.display(), IncomingValue::Stored::Uncalculated};
    default:
        return {cell.display(), IncomingValue::Stored::Text};
    }
}

// One object serves one import: its counts, tables and notes are not reset by run. It keeps
// references to the request, the listener and the progress callback, which must outlive it.
class SheetImport {
public:
    SheetImport(const ImportRequest& request, const ImportListener& listener, const Clock& clock,
                const ProgressCallback& progress)
        : request_(request), listener_(listener), fileLabel_(QFileInfo(request.sheetPath).fileName()),
          today_(clock.today()), writer_(request.registerPath), progressCallback_(progress)
    {
    }

    ImportReport run();

private:
    bool onRow(const sheet::Row& row);
    bool findHeader(const sheet::Row& row);
    void takeCandidate(const sheet::Row& row);
    void tell(const sheet::Row& row, const Finding& finding);
    bool takePhotos();
    QString columnOf(Column column) const;
    void say(const QString& line) const
    {
        if (listener_.say)
            listener_.say(line);
    }
    // Leaves the counts and notes gathered so far in the report, so a failed import still returns
    // them.
    ImportReport& failed(ImportReport::Failure failure)
    {
        report_.failure = failure;
        return report_;
    }

    const ImportRequest& request_;
    const ImportListener& listener_;
    QString fileLabel_;
    // Taken once, so that all rows are checked against the same day even when the import runs past
    // midnight.
    CalendarDate today_;
    RegisterWriter writer_;
    // Present only when a rejects path was given. Without it a single refused row or photo fails
    // the whole import.
    std::optional<RejectsFile> rejects_;
    const ProgressCallback& progressCallback_;
    // Built from progressCallback_, so it must stay declared after it. Its total is 0 until the
    // first row brings the sheet's size.
    ProgressMeter progress_{progressCallback_, Work::ReadingSheet, 0, ProgressStep::Unit::Bytes};
    qint64 sheetBytes_ = 0;

    std::array<int, kColumnCount> columnOf_{};  // sheet column of each field, -1 if absent
    bool headerFound_ = false;
    int rowsSeen_ = 0;
    int headerRow_ = 0;
    QString headerRefusal_;  // a header that names one field twice
    long long hiddenRows_ = 0;
    // The duplicate checks go by record number, the sheet row of each record
    // kept once for both.
    IdNumberRecords ids_;
    ValueRecords admissionNumbers_;
    RecordRows rowOfRecord_;
    std::optional<PhotoCandidates> photoCandidates_;
    ImportReport report_;
    // Counts findings, where report_.rejected counts rows: a row refused for two reasons adds 2
    // here and 1 there.
    long long refusals_ = 0;
    long long messagesShown_ = 0;
    // Once set it stays set: nothing more is appended, onRow stops the reading, and run ends
    // without publishing.
    bool writeFailed_ = false;
};

// A field without a column has no letters to point at, so a finding about it carries the field's
// name instead.
QString SheetImport::columnOf(Column column) const
{
    const int sheetColumn = columnOf_[static_cast<size_t>(column)];
    return sheetColumn >= 0 ? columnLetters(sheetColumn) : columnName(column);
}

void SheetImport::tell(const sheet::Row& row, const Finding& finding)
{
    if (finding.severity == Finding::Severity::Refusal)
        ++refusals_;
    else
        ++report_.warnings;
    // Comes after the counting above, so with 130 findings 100 are passed on, the totals cover all
    // 130, and run reports 30 as unlisted.
    if (++messagesShown_ > kMessagesShown)
        return;
    if (listener_.finding)
        listener_.finding({row.number, columnOf(finding.column), finding});
}

// True only when the row is taken as the header. A false with headerRefusal_ filled means that the
// row is a header which cannot be used, and the search must end there.
bool SheetImport::findHeader(const sheet::Row& row)
{
    std::array<int, kColumnCount> found;
    found.fill(-1);
    // Every heading of each field: two columns naming one field leave no way
    // to know which of them the authority meant.
    std::array<QStringList, kColumnCount> headings;
    bool repeated = false;
    for (size_t i = 0; i < row.cells.size(); ++i) {
        if (const auto column = headerColumn(row.cells[i].display())) {
            const auto field = static_cast<size_t>(*column);
            if (found[field] < 0)
                found[field] = static_cast<int>(i);
            else
                repeated = true;
            headings[field] << QStringLiteral(u"%1 列“%2”")
                                   .arg(columnLetters(static_cast<int>(i)), trimmedValue(row.cells[i].display()));
        }
    }
    // Asked before the repeats are judged, so that a title row which happens to hold one heading
    // twice is passed over like any other row above the header.
    for (const Column required : kRequired)
        if (found[static_cast<size_t>(required)] < 0)
            return false;
    if (repeated) {
        QStringList repeats;
        for (int field = 0; field < kColumnCount; ++field)
            if (headings[static_cast<size_t>(field)].size() > 1)
                repeats << QStringLiteral(u"%1都是“%2”")
                               .arg(headings[static_cast<size_t>(field)].join(u'、'),
                                    columnName(static_cast<Column>(field)));
        headerRefusal_ = QStringLiteral(u"%1:%2: 错误：%3；不知道该用哪一列，请删去或改名多余的列后重新导入")
                             .arg(fileLabel_)
                             .arg(row.number)
                             .arg(repeats.join(u'；'));
        return false;
    }
    // Set only for an accepted row, so that rows passed over on the way leave no columns behind.
    columnOf_ = found;
    headerFound_ = true;
    headerRow_ = row.number;
    QStringList ignored;
    for (size_t i = 0; i < row.cells.size(); ++i) {
        const QString name = trimmedValue(row.cells[i].display());
        // Fields that were not found hold -1, which equals no cell's index. A second heading for a
        // field cannot turn up here, as repeats have returned already.
        if (!name.isEmpty() && std::find(found.begin(), found.end(), static_cast<int>(i)) == found.end())
            ignored << QStringLiteral(u"%1（%2 列）").arg(name, columnLetters(static_cast<int>(i)));
    }
    // Handed over before any refused row can be added, since rows reach takeCandidate only once
    // headerFound_ is set.
    if (rejects_) {
        QStringList header;
        for (const sheet::Cell& cell : row.cells)
            header << cell.display();
        rejects_->setHeader(header);
    }
    if (!ignored.isEmpty())
        report_.summaryNotes << QStringLiteral(u"未用的列：%1").arg(ignored.join(u"、"));
    // rowsSeen_ already counts the header itself: with the header as the third row seen, 2 rows
    // were skipped.
    if (row.number > 1)
        report_.summaryNotes << QStringLiteral(u"表头在第 %1 行，其上 %2 行已跳过").arg(row.number).arg(rowsSeen_ - 1);
    return true;
}

void SheetImport::takeCandidate(const sheet::Row& row)
{
    // A field whose column is absent, or lies beyond the end of a short row, keeps a default value
    // for checkCandidate to judge.
    std::vector<IncomingValue> values(kColumnCount);
    for (int field = 0; field < kColumnCount; ++field) {
        const int at = columnOf_[static_cast<size_t>(field)];
        if (at >= 0 && static_cast<size_t>(at) < row.cells.size())
            values[static_cast<size_t>(field)] = incoming(row.cells[static_cast<size_t>(at)]);
    }
    CheckedCandidate candidate = checkCandidate(values, today_);
    // What this candidate becomes if it is taken.
    const auto record = static_cast<std::uint32_t>(report_.imported + 1);
    const auto firstRow = [this](std::uint32_t first) { return rowOfRecord_.rowOf(first); };
    if (!candidate.refused()) {
        // Both slots are asked for before the first insert, so that the admission number's loads
        // while the ID is being looked up.
        ids_.prefetch(candidate.values[1].bytes());
        admissionNumbers_.prefetch(candidate.values[2].bytes());
    }
    if (!candidate.refused()) {
        // The window only ever finds the first of two records with one ID.
        const auto& id = candidate.values[1];
        // With the header in row 1 and no gaps, record 4 is row 5. The same ID again in row 9 gets
        // 4 back, and the finding names row 5.
        if (const std::uint32_t first = ids_.insert(id.bytes(), record); first != 0)
            candidate.findings.push_back(
                {Finding::Severity::Refusal, Column::IdNumber, Finding::Kind::RepeatedInSheet,
                 QString::fromLatin1(id.bytes().data(), static_cast<qsizetype>(id.size())), firstRow(first)});
    }
    // By now a new ID is kept under this record number, so nothing from here on may refuse the
    // row: a repeated admission number only warns. A refusal would leave the ID in the table under
    // a number that the next candidate gets as well.
    if (!candidate.refused()) {
        const auto& admission = candidate.values[2];
        // Empty numbers stay out of the table, or each candidate without one would be reported as
        // repeating the first.
        if (!admission.empty())
            if (const std::uint32_t first = admissionNumbers_.insert(admission.bytes(), record); first != 0)
                candidate.findings.push_back({Finding::Severity::Warning, Column::AdmissionNumber,
                                              Finding::Kind::RepeatedInSheet, textcodec::fromText(admission),
                                              firstRow(first)});
    }
    // Told only now, so that the duplicates found above go out with the row's other findings.
    for (const Finding& finding : candidate.findings)
        tell(row, finding);
    if (candidate.refused()) {
        ++report_.rejected;
        if (rejects_) {
            QStringList reasons;
            // Only the reasons for the refusal go into the file; the row's warnings have been told
            // above.
            for (const Finding& finding : candidate.findings)
                if (finding.severity == Finding::Severity::Refusal)
                    reasons << describe(finding);
            QStringList cells;
            for (const sheet::Cell& cell : row.cells)
                cells << cell.display();
            rejects_->add(row.number, cells, reasons.join(QStringLiteral(u"；")));
        }
        return;
    }
    if (!writeFailed_ && !writer_.append(candidate.values))
        writeFailed_ = true;
    if (photoCandidates_)
        photoCandidates_->add(candidate.values[1], candidate.values[2]);
    // Must be called once for each record taken, in order. If rows 2 and 3 are records 1 and 2 and
    // row 4 is refused, row 5 becomes record 3 and starts a new step there, from which record 4 is
    // found in row 6.
    rowOfRecord_.add(record, static_cast<std::uint32_t>(row.number));
    ++report_.imported;
}

// Returning false ends the reading of the sheet; run then finds out why from headerRefusal_,
// headerFound_ and writeFailed_.
bool SheetImport::onRow(const sheet::Row& row)
{
    ++rowsSeen_;
    if (rowsSeen_ == 1) {
        sheetBytes_ = row.bytesTotal;
        progress_.setTotal(sheetBytes_);
    }
    progress_.advance(row.bytesRead);
    if (!headerFound_) {
        if (findHeader(row))
            return true;
        // The tenth row is still searched, since findHeader runs before this test; it is the last.
        // A refused header stops at once, so that no later row is taken for the header in its
        // place.
        return headerRefusal_.isEmpty() && rowsSeen_ < kHeaderSearchRows;
    }
    // Comes before the hidden rows are counted, so the note about them speaks only of rows with
    // something in them.
    if (isEmptyRow(row))
        return true;
    if (row.hidden)
        ++hiddenRows_;
    takeCandidate(row);
    return !writeFailed_;
}

ImportReport SheetImport::run()
{
    QString error;
    const sheet::SheetFormat format = sheet::formatOf(request_.sheetPath);
    // A sheet name for a CSV, or an encoding for an XLSX below, is refused rather than passed
    // over, as it could have no effect.
    if (!request_.sheetName.isEmpty() && format == sheet::SheetFormat::Csv)
        return failed(ImportReport::Failure::SheetOfCsv);
    if (request_.encoding != sheet::Encoding::Auto && format == sheet::SheetFormat::Xlsx)
        return failed(ImportReport::Failure::EncodingOfXlsx);
    // Asked before the reading so that a long import does not run for nothing; publish meets the
    // same case again at the end.
    if (QFileInfo::exists(request_.registerPath) && !request_.replace)
        return failed(ImportReport::Failure::RegisterExists);
    if (!request_.rejectsPath.isEmpty() && QFileInfo::exists(request_.rejectsPath) && !request_.replace)
        return failed(ImportReport::Failure::RejectsExist);
    // Must come before the rejects file is made, whose columns depend on whether photos are
    // imported.
    if (!request_.photosPath.isEmpty())
        photoCandidates_.emplace();
    if (!request_.rejectsPath.isEmpty()) {
        rejects_.emplace(request_.rejectsPath, photoCandidates_ ? RejectsFile::Columns::SheetRowsAndFiles
                                                                : RejectsFile::Columns::SheetRows);
        if (!rejects_->begin(&error)) {
            say(QStringLiteral(u"错误：%1").arg(error));
            return failed(ImportReport::Failure::Said);
        }
    }
    if (!writer_.begin(&error)) {
        say(QStringLiteral(u"错误：%1").arg(error));
        return failed(ImportReport::Failure::Said);
    }
    // The array starts out as zeros, which would point each field at the first column.
    columnOf_.fill(-1);
    sheet::SheetOptions options;
    options.sheetName = request_.sheetName;
    options.encoding = request_.encoding;
    const sheet::SheetResult read =
        sheet::readSheet(request_.sheetPath, options, [this](const sheet::Row& row) { return onRow(row); });
    // The sheet's tail after its last row (an XLSX's closing parts) is read too.
    if (read.ok() && !read.stopped && rowsSeen_ > 0 && sheetBytes_ > 0)
        progress_.advance(sheetBytes_);
    progress_.finish();
    // Records that append accepted can still fail here, so the result counts as a write failure
    // like any other.
    if (!writer_.waitForRecords())
        writeFailed_ = true;
    // The duplicate checks are done; their tables are not kept while the
    // index is built.
    ids_ = IdNumberRecords();
    admissionNumbers_ = ValueRecords();
    rowOfRecord_ = RecordRows();
    if (!read.ok()) {
        // In the form the rows' findings take: "名单.xlsx:12:C: 错误：…".
        QString where = fileLabel_;
        if (read.row > 0)
            where += u':' + QString::number(read.row);
        if (read.row > 0 && read.column >= 0)
            where += u':' + sheet::columnName(read.column);
        say(QStringLiteral(u"%1: 错误：%2").arg(where, read.reason));
        return failed(ImportReport::Failure::Said);
    }
    // Comes before the test for a missing header: headerFound_ is false here too, and the user
    // would be told that there is no header instead of which columns clash.
    if (!headerRefusal_.isEmpty()) {
        say(headerRefusal_);
        return failed(ImportReport::Failure::Said);
    }
    // A workbook may hold several sheets, some hidden: the one read is named.
    if (read.format == sheet::SheetFormat::Xlsx)
        report_.summaryNotes.prepend(read.sheetHidden ? QStringLiteral(u"读取工作表“%1”（隐藏的工作表）").arg(read.sheetName)
                                                      : QStringLiteral(u"读取工作表“%1”").arg(read.sheetName));
    if (hiddenRows_ > 0)
        report_.summaryNotes << QStringLiteral(u"表格中隐藏的 %1 行（被筛选掉或手动隐藏）也已照常读取").arg(hiddenRows_);
    if (writeFailed_) {
        say(QStringLiteral(u"错误：%1；没有写入名册").arg(writer_.writeError()));
        return failed(ImportReport::Failure::Said);
    }
    if (!headerFound_) {
        say(QStringLiteral(u"%1: 错误：前 %2 行中没有找到表头（需要 姓名、身份证号码、准考证号 三列）；"
                           u"请在名单第一行写上列名")
                .arg(fileLabel_)
                .arg(kHeaderSearchRows));
        return failed(ImportReport::Failure::Said);
    }
    if (messagesShown_ > kMessagesShown && listener_.unlisted)
        listener_.unlisted(messagesShown_ - kMessagesShown);
    // Decided before the photos are read and before anything is published: without a rejects file
    // the register is written whole or not at all.
    if (refusals_ > 0 && !rejects_)
        return failed(ImportReport::Failure::RowsRefused);
    // Reached with refused rows only when a rejects file was asked for; if no row was taken, that
    // file is not published either.
    if (report_.imported == 0) {
        say(QStringLiteral(u"%1:%2: 错误：表头之下没有考生；没有写入名册").arg(fileLabel_).arg(headerRow_));
        return failed(ImportReport::Failure::Said);
    }
    if (photoCandidates_ && !takePhotos())
        return report_;
    // The refused rows are written whole before the register is published,
    // and named only once it is: never a list of refused rows beside a
    // register that was not written.
    if (rejects_ && !rejects_->finish(&error)) {
        say(QStringLiteral(u"错误：%1").arg(error));
        return failed(ImportReport::Failure::Said);
    }
    // The widths come in the order of the layout's fields, which Column follows too. A field laid
    // out at 30 bytes whose width has grown to 36 is noted with 36.
    const auto sample = CandidateRegister::layout();
    for (size_t i = 0; i < sample.size(); ++i)
        if (writer_.widths()[i] > sample[i].width)
            report_.summaryNotes << QStringLiteral(u"字段“%1”加宽为 %2 字节")
                                        .arg(columnName(static_cast<Column>(i)))
                                        .arg(writer_.widths()[i]);
    const RegisterWriter::Published published =
        writer_.publish(request_.replace ? RegisterWriter::Replace::KeepBackup : RegisterWriter::Replace::Never);
    // Another writer may have published the register while this import ran.
    if (published.outcome == HiddenFile::Outcome::AlreadyThere)
        return failed(ImportReport::Failure::RegisterExists);
    if (!published.ok()) {
        say(QStringLiteral(u"错误：%1").arg(published.error));
        return failed(ImportReport::Failure::Said);
    }
    report_.backupPath = published.backupPath;
    // The register already stands when this fails, so the message names it. written is set only
    // once both files are in place.
    if (rejects_ && !rejects_->publish(&error, request_.replace)) {
        say(QStringLiteral(u"错误：%1；名册已写入 %2").arg(error, QFileInfo(request_.registerPath).absoluteFilePath()));
        return failed(ImportReport::Failure::Said);
    }
    report_.written = true;
    return report_;
}

// On false the failure is already in report_, and run returns it as it is.
bool SheetImport::takePhotos()
{
    const PhotoImportReport photos = importPhotos(
        request_.photosPath, *photoCandidates_,
        [this](TextView idNumber, const QByteArray& jpeg, int width, int height) {
            return writer_.addPhoto(idNumber, jpeg, width, height);
        },
        listener_.photos, rejects_ ? &*rejects_ : nullptr, progressCallback_);
    // Set ahead of the checks below, so that the count of refused photos is in the report of a
    // failed import as well.
    report_.photosRefused = photos.refused;
    if (photos.sourceMissing) {
        failed(ImportReport::Failure::PhotosMissing);
        return false;
    }
    if (photos.unreadable) {
        failed(ImportReport::Failure::Said);
        return false;
    }
    if (photos.storeFailed) {
        say(QStringLiteral(u"错误：%1；没有写入名册").arg(writer_.writeError()));
        failed(ImportReport::Failure::Said);
        return false;
    }
    // The rule for rows holds for photos too: without a file to list them in, one refused photo
    // fails the import.
    if (photos.refused > 0 && !rejects_) {
        failed(ImportReport::Failure::PhotosRefused);
        return false;
    }
    report_.summaryNotes << photos.summaryNotes;
    report_.warnings += photos.warnings;
    report_.photosStored = photos.stored;
    // With 1200 candidates taken and 1150 in photographed, 50 are reported as lacking a photo.
    report_.candidatesWithoutPhoto = report_.imported - static_cast<long long>(photos.photographed.size());
    return true;
}

}  // namespace

QString columnLetters(int index)
{
    QString letters;
    // Letters have no zero digit, hence the n - 1 in both places. Index 25 gives n = 26 and "Z";
    // index 27 gives n = 28, which puts down "B", goes on with n = 1 and puts "A" before it: "AB".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

ImportReport importSheet(const ImportRequest& request, const ImportListener& listener, const Clock& clock,
                         const ProgressCallback& progress)
{
    SheetImport import(request, listener, clock, progress);
    return import.run();
}
