/*
 * Checks a received register record by record, then as a whole file. A path that is no file, no
 * register or has the wrong field count ends the check early, with `opened` saying which.
 * Otherwise one walk puts each record through the import rules, a search for undecodable bytes,
 * two tables of numbers already met and its photo. Details go to the callbacks and only totals
 * stay in the report.
 */
#include "venue/RegisterCheck.h"

#include "platform/TextCodec.h"
#include "register/RecordStore.h"
#include "register/RegisterFile.h"
#include "register/PhotoStore.h"
#include "venue/DocumentPhotos.h"
#include "venue/IdTable.h"

#include <QFileInfo>

namespace {

// Bytes of a value that no GB18030 text has, which reading would show as
// U+FFFD: the rules cannot see them once decoded, so they are looked for in
// the bytes themselves.
std::vector<Finding> undecodableValues(const std::vector<Text>& values)
{
    // The index doubles as the Column, so the loop stops at kColumnCount even when more values
    // come. The finding carries the whole value in hex: bytes 0xff 0x41 become "FF 41".
    std::vector<Finding> found;
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(kColumnCount); ++i)
        if (!textcodec::decodable(values[i]))
            found.push_back({Finding::Severity::Refusal, static_cast<Column>(i), Finding::Kind::BytesNotGb18030,
                             QString::fromLatin1(QByteArray(values[i].data(), static_cast<qsizetype>(values[i].size()))
                                                     .toHex(' ')
                                                     .toUpper()),
                             0});
    return found;
}

// The candidate's photo, decoded as the prints decode it: true when it is
// there and damaged.
bool photoDamaged(PhotoReader& photos, TextView idNumber)
{
    // A candidate without a photo is not damaged, unless photoFor set `unusable`.
    bool unusable = false;
    const std::optional<StoredPhoto> stored = photos.photoFor(idNumber, &unusable);
    return unusable || (stored && decodedPhoto(*stored).isNull());
}

}  // namespace

RegisterCheckReport checkRegister(const QString& path, const Clock& clock,
                                  const std::function<void(const RecordFinding&)>& found,
                                  const std::function<void(const DamagedPhoto&)>& photoFound)
{
    using Opened = RegisterCheckReport::Opened;
    RegisterCheckReport report;
    if (!QFileInfo(path).isFile()) {
        report.opened = Opened::NotAFile;
        return report;
    }
    RecordStore store;
    if (!store.open(textcodec::toText(path))) {
        report.opened = Opened::NotARegister;
        return report;
    }
    // Values are taken by position below, the ID number at 1 and the admission number at 2, so
    // another layout is turned away before the walk.
    if (store.fields().size() != static_cast<size_t>(kColumnCount)) {
        report.opened = Opened::WrongFieldCount;
        report.fieldCount = static_cast<long long>(store.fields().size());
        return report;
    }
    // Taken once, so a run that passes midnight judges its records by one day.
    const CalendarDate today = clock.today();
    PhotoReader photos;
    const bool withPhotos = photos.open(path) && photos.hasPhotos();
    IdTable ids;
    IdTable admissionNumbers;
    report.readWhole = store.forEachRecord([&](long long number, const std::vector<Text>& values) {
        std::vector<IncomingValue> incoming;
        for (const Text& value : values)
            incoming.push_back({textcodec::fromText(value), IncomingValue::Stored::Text});
        CheckedCandidate checked = checkCandidate(incoming, today);
        const std::vector<Finding> undecodable = undecodableValues(values);
        // Put in front, so they are reported ahead of what the rules found in the decoded text.
        checked.findings.insert(checked.findings.begin(), undecodable.begin(), undecodable.end());
        const int record = static_cast<int>(number);
        // With one ID in records 3 and 7, record 7 gets the finding and `first` is 3. A record
        // already refused is not entered, so a later one with its ID is not called a repeat of it.
        if (!checked.refused())
            if (const int first = ids.insert(values[1].bytes(), record); first != 0)
                checked.findings.push_back({Finding::Severity::Refusal, Column::IdNumber,
                                            Finding::Kind::RepeatedInRegister, textcodec::fromText(values[1]),
                                            first});
        // As the import warns of it: two candidates sent to one seat.
        if (!checked.refused() && !values[2].empty())
            if (const int first = admissionNumbers.insert(values[2].bytes(), record); first != 0)
                checked.findings.push_back({Finding::Severity::Warning, Column::AdmissionNumber,
                                            Finding::Kind::RepeatedInRegister, textcodec::fromText(values[2]),
                                            first});
        for (const Finding& finding : checked.findings) {
            (finding.severity == Finding::Severity::Refusal ? report.refusals : report.warnings) += 1;
            if (found)
                found({number, finding});
        }
        // Looked at for refused records too.
        if (withPhotos && photoDamaged(photos, values[1])) {
            ++report.damagedPhotos;
            if (photoFound)
                photoFound({number, textcodec::fromText(values[1])});
        }
        return true;
    });
    // The store's own count, not a tally of the records walked.
    report.records = store.recordCount();
    photos.close();
    store.close();
    report.damage = integrityProblems(path);
    return report;
}
