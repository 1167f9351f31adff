/*
 * Groups a selection's candidates into rooms and seats, and answers what a room's number matches.
 * groupByRoom gathers seats in a map keyed by room, sorts each room's seats and puts those without
 * a room last. partOf then cuts that list for one machine, and idNumbersSeatedTwice looks through
 * such a list for records that occur again.
 */
#include "venue/Rooms.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace rooms {
namespace {

bool allDigits(TextView text)
{
    return !text.empty() &&
           std::all_of(text.bytes().begin(), text.bytes().end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutLeadingZeros(std::string_view digits)
{
    // "007" becomes "7"; "0" and "000" both become empty, and so are equal in value.
    const size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// As keys "1" and "01" stay two rooms, though asking for either takes in both.
struct ByNumber {
    bool operator()(const Text& left, const Text& right) const { return compareNumbers(left, right) < 0; }
};

}  // namespace

int compareNumbers(TextView left, TextView right)
{
    if (allDigits(left) && allDigits(right)) {
        // Compared as text, so a number of any length cannot overflow. Without zeros the longer
        // one is greater: "9" has one digit and "10" two. Of equal length, the bytes give the
        // order.
        const std::string_view a = withoutLeadingZeros(left.bytes());
        const std::string_view b = withoutLeadingZeros(right.bytes());
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        if (const int byValue = a.compare(b); byValue != 0)
            return byValue;
    }
    return left.bytes().compare(right.bytes());
}

bool sameRoom(TextView asked, TextView room)
{
    if (allDigits(asked) && allDigits(room))
        return withoutLeadingZeros(asked.bytes()) == withoutLeadingZeros(room.bytes());
    return asked == room;
}

bool inAskedRoom(TextView asked, TextView room)
{
    if (asked == kNoRoomAsked)
        return room.empty();
    // A candidate without a room is found only by kNoRoomAsked, never by an empty `asked`.
    return !room.empty() && sameRoom(asked, room);
}

QString shownRoom(TextView room) { return room.empty() ? kNoRoomShown : textcodec::fromText(room); }

Grouped groupByRoom(Selection& selection, const QString& askedRoom, const ProgressCallback& progressCallback)
{
    const bool oneRoom = !askedRoom.isEmpty();
    const Text asked = textcodec::toText(askedRoom);
    std::map<Text, std::vector<Seat>, ByNumber> byRoom;
    std::set<Text, ByNumber> all;
    Grouped grouped;
    ProgressMeter progress(progressCallback, Work::ReadingRegister, selection.size());
    long long read = 0;
    grouped.read = selection.forEach([&](const Candidate& candidate) {
        progress.advance(++read);
        // Noted before the filter, so `known` lists the other rooms even when the one asked for
        // holds nobody.
        all.insert(candidate.room);
        if (!oneRoom || inAskedRoom(asked, candidate.room))
            byRoom[candidate.room].push_back({candidate.seat, candidate.record});
        return true;
    });
    progress.finish();
    for (const Text& room : all)
        if (!room.empty())
            grouped.known << shownRoom(room);
    // The empty number is held back above and added here, to stand last as it does in `rooms`.
    if (all.count(Text()) > 0)
        grouped.known << kNoRoomShown;
    for (auto& [number, seats] : byRoom) {
        // Stable, so candidates with the same seat keep the selection's order. The room without a
        // number is sorted here too, before it is passed over.
        std::stable_sort(seats.begin(), seats.end(),
                         [](const Seat& a, const Seat& b) { return compareNumbers(a.seat, b.seat) < 0; });
        if (!number.empty())
            grouped.rooms.push_back({number, std::move(seats)});
    }
    // Its seats were not moved in the loop, so they are still whole here.
    if (const auto none = byRoom.find(Text()); none != byRoom.end())
        grouped.rooms.push_back({Text(), std::move(none->second)});
    return grouped;
}

std::vector<Room> partOf(std::vector<Room> rooms, int part, int parts)
{
    // `part` runs from 1 to `parts`, which must not be 0. Each part ends where the next begins, so
    // no room is lost or made twice: 7 rooms in 3 parts give 0-2, 2-4 and 4-7, that is 2, 2 and 3
    // rooms.
    const size_t count = rooms.size();
    const size_t first = count * static_cast<size_t>(part - 1) / static_cast<size_t>(parts);
    const size_t last = count * static_cast<size_t>(part) / static_cast<size_t>(parts);
    return std::vector<Room>(std::make_move_iterator(rooms.begin() + static_cast<std::ptrdiff_t>(first)),
                             std::make_move_iterator(rooms.begin() + static_cast<std::ptrdiff_t>(last)));
}

std::unordered_set<std::string> idNumbersSeatedTwice(Selection& selection, const std::vector<Room>& rooms)
{
    // Counted by record number, so the store is read only for records seated more than once.
    std::unordered_map<long long, int> seated;
    for (const Room& room : rooms)
        for (const Seat& seat : room.seats)
            ++seated[seat.record];
    std::unordered_set<std::string> repeated;
    constexpr size_t kIdNumber = 1;
    // A record that cannot be read is left out of the result.
    for (const auto& [record, times] : seated)
        if (times > 1)
            if (const auto values = selection.store().record(record))
                repeated.insert(std::string((*values)[kIdNumber].bytes()));
    return repeated;
}

}  // namespace rooms
