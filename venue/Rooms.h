#pragma once

#include "venue/Progress.h"
#include "venue/Selection.h"
#include "platform/Text.h"

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_set>
#include <vector>

// Candidates by exam room, as the prints made for rooms take them: rooms in
// order, seats in order within each. Room and seat are read from the
// admission number as the ticket reads them.
namespace rooms {

// How a room whose candidates' admission numbers give none is printed and asked for.
inline const QString kNoRoomShown = QStringLiteral("??");
inline constexpr TextView kNoRoomAsked = TextView::fromBytes("??");

// Numbers by their value ("9" before "10"), all else by bytes; numbers that
// are equal ("1", "01") by bytes too, so the order is total.
int compareNumbers(TextView left, TextView right);

// Two rooms' numbers name the same room: "1" is "01"; other names by bytes.
bool sameRoom(TextView asked, TextView room);

// The one rule of which candidates a room asked for holds, for every print:
// those whose room is the same room ("1" is room "01"); kNoRoomShown asks
// for those whose admission number gives no room (`room` empty).
bool inAskedRoom(TextView asked, TextView room);

QString shownRoom(TextView room);

struct Seat {
    Text seat;
    long long record = 0;
};

struct Room {
    Text number;  // empty: none could be read
    std::vector<Seat> seats;
};

struct Grouped {
    std::vector<Room> rooms;  // in order, those without a room last
    QStringList known;        // every room of the selection, as shown
    bool read = true;         // false when reading the register failed
};

// The selected candidates by room; only `askedRoom`'s when it is not empty
// (kNoRoomShown for those without one). A candidate selected twice is seated twice.
Grouped groupByRoom(Selection& selection, const QString& askedRoom, const ProgressCallback& progress);

// The K-th of N contiguous parts of whole rooms (empty when there are fewer
// rooms than parts), so that a room's pages are made on one machine and the
// parts joined in order are the whole run.
std::vector<Room> partOf(std::vector<Room> rooms, int part, int parts);

// The ID numbers of the candidates seated more than once in `rooms` (selected
// twice), whose photo a document then draws more than once.
std::unordered_set<std::string> idNumbersSeatedTwice(Selection& selection, const std::vector<Room>& rooms);

}  // namespace rooms
