/*
 * Resolves a print request into an ordered list of candidates and hands them out one at a time.
 * open must succeed first: it sets the room filter, chooses between a list of record numbers and a
 * walk of the register, and cuts the asked part as the half-open range begin_ to end_. forEach
 * then reads each candidate in that range from the store, so its count of positions must agree
 * with the one open made.
 */
#include "venue/Selection.h"

#include "lookup/CandidateLookup.h"
#include "lookup/IdText.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "venue/Rooms.h"
#include "ticket/TicketValues.h"

#include <QFile>
#include <QFileInfo>

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t kIdNumber = 1;
constexpr size_t kAdmissionNumber = 2;

}  // namespace

// "2/3" gives the pair 2 and 3; "3/2", "0/2", "2" and "1/2/3" give nothing. The bounds matter
// because open divides by parts.
std::optional<std::pair<int, int>> parsePart(const QString& text)
{
    const QStringList numbers = text.split(u'/');
    if (numbers.size() != 2)
        return std::nullopt;
    bool partOk = false;
    bool partsOk = false;
    const int part = numbers[0].toInt(&partOk);
    const int parts = numbers[1].toInt(&partsOk);
    if (!partOk || !partsOk || parts < 1 || part < 1 || part > parts)
        return std::nullopt;
    return std::make_pair(part, parts);
}

bool Selection::matchesRoom(const std::vector<Text>& values) const
{
    return room_.empty() || rooms::inAskedRoom(room_, roomOf(values[kAdmissionNumber]));
}

Candidate Selection::candidateOf(long long record, std::vector<Text> values) const
{
    Candidate candidate;
    candidate.record = record;
    candidate.room = roomOf(values[kAdmissionNumber]);
    candidate.seat = seatOf(values[kAdmissionNumber]);
    // Moved last, since room and seat are derived from values above.
    candidate.values = std::move(values);
    return candidate;
}

bool Selection::open(const SelectionRequest& request, const std::function<void(const SelectionNotice&)>& notice)
{
    using Kind = SelectionNotice::Kind;
    // The field count is checked here because later code indexes values by fixed position without
    // a bounds check.
    if (!QFileInfo(request.registerPath).isFile() || !store_.open(textcodec::toText(request.registerPath)) ||
        store_.fields().size() != static_cast<size_t>(kCandidateFieldCount)) {
        notice({Kind::RegisterUnreadable, true, request.registerPath, {}, 0, 0, {}});
        return false;
    }
    room_ = textcodec::toText(request.room);

    struct Wanted {
        QString id;
        int given = 0;  // its place among the IDs given, or
        int line = 0;   // its line in the IDs file
    };
    std::vector<Wanted> wanted;
    for (qsizetype i = 0; i < request.ids.size(); ++i)
        wanted.push_back({request.ids[i], static_cast<int>(i + 1), 0});
    if (!request.idsFile.isEmpty()) {
        QFile file(request.idsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            notice({Kind::IdsFileUnreadable, true, request.idsFile, file.errorString(), 0, 0, {}});
            return false;
        }
        int line = 0;
        while (!file.atEnd()) {
            // Counted before blank lines are skipped, so a notice gives the line's real place in
            // the file.
            ++line;
            const QString id = QString::fromUtf8(file.readLine());
            const Text typed = textcodec::toText(id);
            if (trimBlanks(typed).empty())
                continue;
            wanted.push_back({id, 0, line});
        }
    }

    // An IDs file with nothing in it still counts as a selection by IDs: it selects nobody, not
    // the whole register.
    byIds_ = !wanted.empty() || !request.idsFile.isEmpty();
    if (byIds_) {
        bool missing = false;
        std::unordered_set<long long> seen;
        for (const Wanted& want : wanted) {
            const Text typed = textcodec::toText(want.id);
            const auto found = findCandidate(store_, typed);
            const auto said = [&](Kind kind, bool refused) {
                notice({kind, refused, want.line > 0 ? request.idsFile : QString(), {}, want.given, want.line,
                        textcodec::fromText(trimBlanks(typed))});
            };
            if (!found) {
                said(Kind::NotInRegister, !request.skipMissing);
                missing = true;
                continue;
            }
            const long long number = found->record;
            // A repeat is only reported; its record is still added below, so it is visited twice.
            if (!seen.insert(number).second)
                said(Kind::AskedTwice, false);
            records_.push_back(number);
        }
        // Refusing waits until the loop ends, so every missing ID is reported in one run.
        if (missing && !request.skipMissing) {
            missingRefused_ = true;
            return false;
        }
        // The room filter comes before total_ is taken, so parts divide only the candidates in the
        // room.
        if (!room_.empty()) {
            std::vector<long long> inRoom;
            for (const long long number : records_)
                if (const auto values = store_.record(number); values && matchesRoom(*values))
                    inRoom.push_back(number);
            records_ = std::move(inRoom);
        }
        total_ = static_cast<long long>(records_.size());
    } else if (room_.empty()) {
        total_ = store_.recordCount();
    } else {
        total_ = 0;
        store_.forEachRecord([this](long long, const std::vector<Text>& values) {
            total_ += matchesRoom(values) ? 1 : 0;
            return true;
        });
    }
    // Multiplying before dividing makes each part end where the next begins, with no gap or
    // overlap: 10 candidates in 3 parts give 0 to 3, 3 to 6 and 6 to 10.
    begin_ = total_ * (request.part - 1) / request.parts;
    end_ = total_ * request.part / request.parts;
    return true;
}

bool Selection::forEach(const std::function<bool(const Candidate&)>& visit)
{
    if (byIds_) {
        for (long long i = begin_; i < end_; ++i) {
            const long long number = records_[static_cast<size_t>(i)];
            auto values = store_.record(number);
            if (!values || !visit(candidateOf(number, std::move(*values))))
                return false;
        }
        return true;
    }
    long long index = 0;
    bool stopped = false;
    const bool whole = store_.forEachRecord([&](long long number, const std::vector<Text>& values) {
        if (!matchesRoom(values))
            return true;
        // Only candidates that pass the room filter take a position, as in the count open made.
        const long long at = index++;
        if (at < begin_)
            return true;
        if (at >= end_)
            return false;
        if (!visit(candidateOf(number, values))) {
            // Marks a stop asked for by the visitor, which makes the result false, unlike reaching
            // the end of the part.
            stopped = true;
            return false;
        }
        return true;
    });
    return whole && !stopped;
}

std::unordered_set<std::string> Selection::idNumbersSelectedTwice()
{
    std::unordered_set<std::string> repeated;
    if (!byIds_)
        return repeated;  // the register in order holds each record once
    std::unordered_map<std::string, int> selected;
    // Counts within this part only: an ID at positions 0 and 7 of 10, split in 3 parts, is in no
    // part twice.
    forEach([&](const Candidate& candidate) {
        ++selected[std::string(candidate.values[kIdNumber].bytes())];
        return true;
    });
    for (const auto& [id, times] : selected)
        if (times > 1)
            repeated.insert(id);
    return repeated;
}
