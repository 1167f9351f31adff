/*
 * Runs one door's check-in: it opens a register with its arrivals file, and turns each scan into a
 * verdict that is handed to the store. CheckIn::open builds the object once both files are usable.
 * scan() then finds the candidate, tests sitting, room and time, and lets the store's admit()
 * settle a pass. undo() withdraws an arrival by way of the desk's own identifier, and counts()
 * sets arrivals beside the register's expected numbers. The door settings and the clock are shared
 * by these calls, so a newly chosen sitting affects the next one.
 */
#include "venue/CheckIn.h"

#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "ticket/TicketValues.h"
#include "venue/ArrivalsFile.h"
#include "venue/MaskedId.h"
#include "venue/Rooms.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cstdlib>

namespace {

QString value(const FoundCandidate& found, CandidateField field)
{
    return textcodec::fromText(found.values[static_cast<size_t>(field)]);
}

// Pads with a zero, 7 to "07". Larger numbers are not cut.
QString twoDigits(int number) { return QStringLiteral("%1").arg(number, 2, 10, QChar(u'0')); }

}  // namespace

QString describe(const CheckInProblem& problem)
{
    using Kind = CheckInProblem::Kind;
    switch (problem.kind) {
    case Kind::None:
        return {};
    case Kind::RegisterUnreadable:
        return QStringLiteral(u"%1：找不到名册，或名册读不出来").arg(problem.file);
    case Kind::NotARegister:
        return QStringLiteral(u"%1：这个文件不是考生名册").arg(problem.file);
    // Already worded by describe(ArrivalsProblem) when open() failed, so it is passed on
    // unchanged.
    case Kind::Arrivals:
        return problem.detail;
    }
    return {};
}

// Gives the local date and time as text, and beside it the zone's name with its offset from UTC,
// so that a kept time can still be placed if the machine's zone changes.
ScanTime scanTimeNow(const Clock& clock)
{
    const CalendarDate date = clock.today();
    const TimeOfDay time = clock.timeOfDay();
    // Built only to learn the offset that holds on this date, which in zones with summer time
    // differs through the year.
    const QDateTime local(QDate(date.year, date.month, date.day), QTime(time.hour, time.minute, time.second),
                          QTimeZone::systemTimeZone());
    const int offset = local.offsetFromUtc();
    // The sign is taken off before dividing and written separately. An offset of -12600 seconds
    // gives 210 minutes and so "-03:30", and 28800 gives "+08:00".
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1 %2%3:%4")
                             .arg(QString::fromUtf8(QTimeZone::systemTimeZoneId()), offset < 0 ? u"-" : u"+")
                             .arg(twoDigits(minutes / 60), twoDigits(minutes % 60));
    return {QStringLiteral("%1-%2-%3 %4:%5:%6")
                .arg(date.year, 4, 10, QChar(u'0'))
                .arg(twoDigits(date.month), twoDigits(date.day), twoDigits(time.hour), twoDigits(time.minute),
                     twoDigits(time.second)),
            zone};
}

// Takes hours with one or two digits and minutes with exactly two: "9:05" and "23:59" pass,
// "24:00" and "9:5" give nullopt. The ranges are in the pattern, so the conversions below cannot
// fail. Seconds are set to 0.
std::optional<TimeOfDay> parseTimeOfDay(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return TimeOfDay{match.captured(1).toInt(), match.captured(2).toInt(), 0};
}

// Returns nullptr on failure with the reason in *problem, which must point to an object. On
// success its kind stays None.
std::unique_ptr<CheckIn> CheckIn::open(const QString& registerPath, const DoorSettings& settings,
                                       const Clock& clock, const ProgressCallback& progress,
                                       CheckInProblem* problem)
{
    *problem = {CheckInProblem::Kind::None, registerPath, {}};
    auto checkInRegister = std::make_unique<CheckInRegister>();
    const auto failed = [&](CheckInRegister::Problem found) {
        problem->kind = found == CheckInRegister::Problem::NotARegister ? CheckInProblem::Kind::NotARegister
                                                                        : CheckInProblem::Kind::RegisterUnreadable;
    };
    if (const CheckInRegister::Problem found = checkInRegister->openFile(registerPath);
        found != CheckInRegister::Problem::None) {
        failed(found);
        return nullptr;
    }
    // A national register takes seconds to read through: a door started
    // again on the same file takes what the last one read.
    const QString arrivalsPath = ArrivalsFile::pathFor(registerPath);
    const std::optional<QByteArray> kept = ArrivalsFile::keptSummary(arrivalsPath, checkInRegister->stamp());
    // A kept summary counts only if the register also accepts it. If it does not, the door falls
    // back to reading the whole register, as though none had been kept.
    const bool restored = kept && checkInRegister->restore(*kept);
    if (!restored) {
        if (const CheckInRegister::Problem found = checkInRegister->readThrough(progress);
            found != CheckInRegister::Problem::None) {
            failed(found);
            return nullptr;
        }
    }
    auto arrivals = std::make_unique<ArrivalsFile>();
    ArrivalsProblem arrivalsProblem;
    // Comes after the register was restored or read through, since its fingerprint is passed
    // along. A failure here names the arrivals file in *problem, not the register.
    if (!arrivals->open(arrivalsPath, checkInRegister->fingerprint(), ArrivalsFile::Opening::CreateIfMissing,
                        &arrivalsProblem)) {
        *problem = {CheckInProblem::Kind::Arrivals, arrivalsPath, describe(arrivalsProblem)};
        return nullptr;
    }
    // Not kept is only slower: the next door reads the register through.
    if (!restored)
        arrivals->keepSummary(checkInRegister->stamp(), checkInRegister->summary());
    return std::make_unique<CheckIn>(std::move(checkInRegister), std::move(arrivals), settings, clock);
}

// The desk gets a new random identifier each time a CheckIn is made. It goes into each entry and
// is what undo() hands to the store, so entries of an earlier run carry another one.
CheckIn::CheckIn(std::unique_ptr<CheckInRegister> checkInRegister, std::unique_ptr<ArrivalsStore> store,
                 DoorSettings settings, const Clock& clock)
    : register_(std::move(checkInRegister)),
      store_(std::move(store)),
      settings_(std::move(settings)),
      clock_(clock),
      desk_(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

// An empty text lifts the restriction: scan() then accepts any sitting and counts() adds up all of
// them.
void CheckIn::chooseSitting(const QString& examTime) { settings_.sitting = examTime; }

// Fills the card with decoded text for display, but keeps the ID's register bytes too in
// idNumberText. Entries and photo lookups use those bytes, so they do not depend on a conversion
// back. Room and seat are cut from the undecoded admission number.
CandidateCard CheckIn::cardOf(const FoundCandidate& found) const
{
    CandidateCard card;
    card.record = found.record;
    card.name = value(found, CandidateField::Name);
    card.idNumber = value(found, CandidateField::IdNumber);
    card.maskedIdNumber = maskedIdNumber(card.idNumber);
    card.admissionNumber = value(found, CandidateField::AdmissionNumber);
    const TextView admission = found.values[static_cast<size_t>(CandidateField::AdmissionNumber)];
    card.room = rooms::shownRoom(roomOf(admission));
    card.seat = textcodec::fromText(seatOf(admission));
    card.examTime = value(found, CandidateField::ExamTime);
    card.idNumberText = found.values[static_cast<size_t>(CandidateField::IdNumber)];
    return card;
}

// An empty list means that the door takes every room. Otherwise one match is enough, with
// inAskedRoom deciding what counts as the same room.
bool CheckIn::admitsRoom(TextView room) const
{
    if (settings_.rooms.isEmpty())
        return true;
    for (const QString& asked : settings_.rooms)
        if (rooms::inAskedRoom(textcodec::toText(asked), room))
            return true;
    return false;
}

// The cutoff itself is still in time: with 09:15 the limit is 33300 seconds, so 09:15:00 passes
// and 09:15:01 is late. Only the time of day is compared, not the date.
bool CheckIn::late() const
{
    if (!settings_.cutoff)
        return false;
    const TimeOfDay now = clock_.timeOfDay();
    const int seconds = now.hour * 3600 + now.minute * 60 + now.second;
    return seconds > settings_.cutoff->hour * 3600 + settings_.cutoff->minute * 60;
}

// Takes the verdict from the outcome as it stands, so a caller sets that first or overwrites it in
// the entry.
ScanEntry CheckIn::entryFor(const ScanOutcome& outcome, const QString& token) const
{
    ScanEntry entry;
    entry.verdict = outcome.verdict;
    entry.token = token;
    entry.time = scanTimeNow(clock_);
    entry.door = settings_.door;
    entry.desk = desk_;
    if (outcome.candidate) {
        entry.idNumber = outcome.candidate->idNumberText;
        // With no sitting chosen, the candidate's own exam time is recorded. The arrival is then
        // filed under the sitting that counts() asks for later.
        entry.sitting = textcodec::toText(settings_.sitting.isEmpty() ? outcome.candidate->examTime
                                                                      : settings_.sitting);
        entry.room = roomOf(textcodec::toText(outcome.candidate->admissionNumber));
    } else {
        entry.sitting = textcodec::toText(settings_.sitting);
    }
    return entry;
}

// Call it after the verdict and note are set. If the store cannot keep the entry, the refusal
// still stands and only saveError tells of it.
ScanOutcome CheckIn::keepRefused(ScanOutcome outcome)
{
    QString error;
    if (!store_->keepScan(entryFor(outcome, outcome.taken), &error))
        outcome.saveError = error;
    return outcome;
}

// The tests run in a fixed order, and the first that fails gives the verdict: reading, sitting, an
// earlier arrival, room, time. Refusals are kept through keepRefused, whereas a pass is written by
// admit().
ScanOutcome CheckIn::scan(const QString& scanned)
{
    store_->beginScan();
    ScanOutcome outcome;
    const ScanReading reading = readScan(register_->store(), scanned);
    outcome.taken = reading.taken;
    switch (reading.kind) {
    case ScanReading::Kind::Empty:
        // An empty reading is no scan at all, so it gets no verdict and no entry in the store.
        outcome.ignored = true;
        return outcome;
    case ScanReading::Kind::Nobody:
        outcome.verdict = Verdict::NotHere;
        outcome.note = QStringLiteral(u"读到：%1").arg(reading.taken);
        return keepRefused(std::move(outcome));
    case ScanReading::Kind::SharedNumber:
        outcome.verdict = Verdict::AdmissionNumberShared;
        outcome.note = QStringLiteral(u"请刷身份证");
        return keepRefused(std::move(outcome));
    case ScanReading::Kind::IdNumber:
    case ScanReading::Kind::AdmissionNumber:
        break;
    }
    // front() relies on readScan giving at least one candidate with these two kinds.
    outcome.candidate = cardOf(reading.candidates.front());
    const CandidateCard& card = *outcome.candidate;
    // Compared as exact text. A candidate without an exam time is therefore refused too whenever a
    // sitting is chosen, and the note tells the two cases apart.
    if (!settings_.sitting.isEmpty() && card.examTime != settings_.sitting) {
        outcome.verdict = Verdict::OtherSitting;
        outcome.note = card.examTime.isEmpty() ? QStringLiteral(u"名册中没有这名考生的考试时间")
                                               : QStringLiteral(u"考生的考试时间：%1").arg(card.examTime);
        return keepRefused(std::move(outcome));
    }
    const ScanEntry entry = entryFor(outcome, outcome.taken);
    const auto alreadyArrived = [&](const std::optional<KeptArrival>& arrival) {
        outcome.verdict = Verdict::AlreadyArrived;
        outcome.earlier = arrival;
        if (arrival)
            outcome.note = QStringLiteral(u"已于 %1 在 %2 签到").arg(arrival->time.timeOfDay(), arrival->door);
    };
    // 已签到 comes before 考场不符 and 已过入场时间: only a scan that would be
    // refused for its room or its time needs the arrivals read first. One
    // that would pass goes straight to admit(), which says 已签到 itself when
    // an arrival stands, and a door's scan makes one round trip to its
    // server, not two.
    const bool roomAdmitted = admitsRoom(entry.room);
    const bool inTime = !late();
    if (!roomAdmitted || !inTime) {
        std::optional<KeptArrival> earlier;
        QString error;
        // If the arrivals cannot be read, nobody can tell whether the person is already in. The
        // scan ends as NotSaved, without choosing between that and the room or time.
        if (!store_->liveArrival(entry.idNumber, entry.sitting, &earlier, &error)) {
            outcome.verdict = Verdict::NotSaved;
            outcome.saveError = error;
            outcome.note = error;
            return outcome;
        }
        if (earlier) {
            alreadyArrived(earlier);
            return keepRefused(std::move(outcome));
        }
    }
    if (!roomAdmitted) {
        outcome.verdict = Verdict::WrongRoom;
        outcome.note = QStringLiteral(u"请到 %1 考场").arg(card.room);
        return keepRefused(std::move(outcome));
    }
    if (!inTime) {
        outcome.verdict = Verdict::TooLate;
        outcome.note = QStringLiteral(u"入场截止时间 %1:%2")
                           .arg(twoDigits(settings_.cutoff->hour), twoDigits(settings_.cutoff->minute));
        return keepRefused(std::move(outcome));
    }
    // The entry was made before there was a verdict, so a copy is marked as passed. Its sitting
    // and room are the ones tested above.
    ScanEntry passing = entry;
    passing.verdict = Verdict::Passed;
    const AdmitOutcome admitted = store_->admit(passing);
    // The store's answer is final: a candidate who met every test here may still turn out to have
    // arrived, or the write may fail. Passed is shown only once admit() reports Admitted.
    switch (admitted.kind) {
    case AdmitOutcome::Kind::Admitted:
        outcome.verdict = Verdict::Passed;
        outcome.offline = admitted.offline;
        break;
    case AdmitOutcome::Kind::AlreadyArrived:
        alreadyArrived(admitted.earlier);
        break;
    case AdmitOutcome::Kind::Failed:
        outcome.verdict = Verdict::NotSaved;
        outcome.saveError = admitted.error;
        outcome.note = admitted.error;
        break;
    }
    return outcome;
}

// The store is asked first and the register afterwards, only to name the person. If the ID is no
// longer found there, the arrival is void all the same and the note says 考生 in place of a name.
UndoOutcome CheckIn::undo()
{
    UndoOutcome outcome;
    const VoidOutcome voided = store_->voidLatest(desk_, scanTimeNow(clock_), settings_.door);
    switch (voided.kind) {
    case VoidOutcome::Kind::Failed:
        outcome.error = voided.error;
        outcome.note = voided.error;
        return outcome;
    case VoidOutcome::Kind::NothingToVoid:
        outcome.kind = UndoOutcome::Kind::NothingToUndo;
        outcome.note = QStringLiteral(u"没有可撤销的签到");
        return outcome;
    case VoidOutcome::Kind::Voided:
        break;
    }
    outcome.kind = UndoOutcome::Kind::Undone;
    if (std::optional<FoundCandidate> found = findCandidate(register_->store(), voided.idNumber))
        outcome.candidate = cardOf(*found);
    const QString whose = outcome.candidate ? outcome.candidate->name : QStringLiteral(u"考生");
    outcome.note = QStringLiteral(u"已撤销 %1 %2 的签到").arg(whose, voided.arrival.time.timeOfDay());
    return outcome;
}

std::optional<StoredPhoto> CheckIn::photoOf(const CandidateCard& card)
{
    // Opened at the first card, not at the start: a register without
    // photos costs the door nothing.
    if (!photosTried_) {
        // Set before opening, so that a failed attempt is not repeated for each later card.
        photosTried_ = true;
        photosOpen_ = photos_.open(register_->path());
    }
    if (!photosOpen_ || !photos_.hasPhotos())
        return std::nullopt;
    return photos_.photoFor(card.idNumberText);
}

// Gives nullopt as soon as one read of the arrivals fails, because a partial sum would look like a
// true count.
std::optional<std::vector<RoomCount>> CheckIn::counts()
{
    const Text sitting = textcodec::toText(settings_.sitting);
    std::map<Text, long long> arrived;
    if (settings_.sitting.isEmpty()) {
        for (const SittingCount& each : register_->sittings()) {
            auto some = store_->arrivalsByRoom(each.examTime);
            if (!some)
                return std::nullopt;
            // A room used in several sittings gets one total: 20 arrivals in one and 25 in another
            // make 45.
            for (const auto& [room, count] : *some)
                arrived[room] += count;
        }
    } else {
        auto some = store_->arrivalsByRoom(sitting);
        if (!some)
            return std::nullopt;
        arrived = std::move(*some);
    }
    std::vector<std::pair<Text, RoomCount>> rooms;
    // The register's rooms lead, so a room nobody has entered yet appears with 0. Arrivals filed
    // under a room that the register does not have are not listed.
    for (const auto& [room, expected] : register_->candidatesByRoom(sitting)) {
        if (!admitsRoom(room))
            continue;
        const auto found = arrived.find(room);
        rooms.push_back({room, {rooms::shownRoom(room), expected, found == arrived.end() ? 0 : found->second}});
    }
    // The undecoded room number travels beside each count for this sort, since RoomCount holds
    // only the shown form. Candidates without a room go last: if just one side is empty, the other
    // comes first.
    std::sort(rooms.begin(), rooms.end(), [](const auto& a, const auto& b) {
        if (a.first.empty() != b.first.empty())
            return b.first.empty();
        return rooms::compareNumbers(a.first, b.first) < 0;
    });
    std::vector<RoomCount> shown;
    for (auto& [room, count] : rooms)
        shown.push_back(std::move(count));
    return shown;
}
