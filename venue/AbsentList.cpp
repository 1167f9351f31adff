/*
 * Works out who is missing by comparing the register with the ids that have a live arrival. For
 * each sitting it loads the arrived ids, walks the register once, and gathers expected counts and
 * absentees by room. The rooms come out of an ordered map, the absentees are sorted by seat, and
 * both are moved into the result. A failed read of either source discards the whole list, so no
 * partial report is returned.
 */
#include "venue/AbsentList.h"

#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "ticket/TicketValues.h"
#include "venue/MaskedId.h"
#include "venue/Rooms.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>

namespace absent {
namespace {

QString value(const std::vector<Text>& values, CandidateField field)
{
    return textcodec::fromText(values[static_cast<size_t>(field)]);
}

struct SeatOrder {
    bool operator()(const std::pair<Text, Candidate>& a, const std::pair<Text, Candidate>& b) const
    {
        return rooms::compareNumbers(a.first, b.first) < 0;
    }
};

struct RoomOrder {
    // Rooms by number; the candidates whose room cannot be read come last.
    bool operator()(const Text& a, const Text& b) const
    {
        // An empty room sorts after a filled one whichever side it is on: ("03", "") gives true
        // and ("", "03") gives false, as a map's strict ordering requires.
        if (a.empty() != b.empty())
            return b.empty();
        return rooms::compareNumbers(a, b) < 0;
    }
};

struct Gathered {
    long long expected = 0;
    std::vector<std::pair<Text, Candidate>> absent;  // with the seat as the register holds it
};

}  // namespace

std::optional<std::vector<Sitting>> listAbsent(CheckInRegister& checkInRegister, ArrivalsStore* arrivals,
                                               const QString& sitting, const QString& room, QString* error)
{
    const Text askedRoom = textcodec::toText(room);
    std::vector<Sitting> sittings;
    for (const SittingCount& each : checkInRegister.sittings()) {
        const QString examTime = textcodec::fromText(each.examTime);
        if (!sitting.isEmpty() && examTime != sitting)
            continue;
        // Without an arrivals store this set stays empty, so each expected candidate is listed as
        // absent.
        std::unordered_set<std::string> arrived;
        if (arrivals) {
            std::optional<std::unordered_set<std::string>> ids = arrivals->arrivedIds(each.examTime);
            if (!ids) {
                *error = QStringLiteral(u"签到记录读不出来");
                return std::nullopt;
            }
            arrived = std::move(*ids);
        }
        std::map<Text, Gathered, RoomOrder> byRoom;
        // The visitor returns true on every path, also for records it skips, so it never ends the
        // walk itself and a false result means the register was not read through.
        const bool whole = checkInRegister.store().forEachRecord([&](long long, const std::vector<Text>& values) {
            if (values[static_cast<size_t>(CandidateField::ExamTime)] != each.examTime)
                return true;
            const TextView admission = values[static_cast<size_t>(CandidateField::AdmissionNumber)];
            const Text number = roomOf(admission);
            if (!room.isEmpty() && !rooms::inAskedRoom(askedRoom, number))
                return true;
            // The room is created by its first matching record, so a room where everyone arrived
            // is still listed, with no absentees.
            Gathered& gathered = byRoom[number];
            ++gathered.expected;
            const TextView id = values[static_cast<size_t>(CandidateField::IdNumber)];
            // Ids are compared as raw bytes, unmasked; masking is applied only to the copy that is
            // shown.
            if (arrived.count(std::string(id.bytes())) == 0) {
                const QString shownId = value(values, CandidateField::IdNumber);
                gathered.absent.push_back({seatOf(admission),
                                           {textcodec::fromText(seatOf(admission)), value(values, CandidateField::Name),
                                            value(values, CandidateField::AdmissionNumber), maskedIdNumber(shownId)}});
            }
            return true;
        });
        if (!whole) {
            *error = QStringLiteral(u"名册没能读完");
            return std::nullopt;
        }
        Sitting listed{examTime, {}};
        for (auto& [number, gathered] : byRoom) {
            // Records with equal seats keep the order in which the register gave them.
            std::stable_sort(gathered.absent.begin(), gathered.absent.end(), SeatOrder());
            // Arrived is counted from register records: 30 expected with 2 absent gives 28. A scan
            // whose id is not in this room's records does not raise it.
            Room shown{number, rooms::shownRoom(number), gathered.expected,
                       gathered.expected - static_cast<long long>(gathered.absent.size()), {}};
            for (auto& [seat, candidate] : gathered.absent)
                shown.absent.push_back(std::move(candidate));
            listed.rooms.push_back(std::move(shown));
        }
        // A sitting left without rooms, for instance by the room filter, is omitted.
        if (!listed.rooms.empty())
            sittings.push_back(std::move(listed));
    }
    return sittings;
}

}  // namespace absent
