/*
 * Builds the chief's picture in one pass over the stores: readSnapshot takes the rooms first, then
 * copies the kept scans into one vector that both doorsSeen and countPerMinute walk. Both rely on
 * that vector being in the order taken, not in clock order. Times are compared as local wall-clock
 * times, with the zone beside them left out. Nothing is remembered between calls.
 */
#include "venue/ArrivalsOverview.h"

#include "platform/TextCodec.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <map>

namespace overview {
namespace {

// With seconds dropped, 08:12:05 and 08:12:59 become the same moment, so countPerMinute can divide
// differences by 60 to get an index.
QDateTime wholeMinute(const QDateTime& moment)
{
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

}  // namespace

QDateTime localMoment(const ScanTime& time)
{
    // The local time as the door's clock gave it: the zone beside it says
    // where, for a list read elsewhere; the chief's machine is in the venue.
    return QDateTime::fromString(time.local, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime now(const Clock& clock)
{
    const CalendarDate date = clock.today();
    const TimeOfDay time = clock.timeOfDay();
    return QDateTime(QDate(date.year, date.month, date.day), QTime(time.hour, time.minute, time.second));
}

bool recentEnough(const ScanTime& lastScan, const QDateTime& at)
{
    const QDateTime moment = localMoment(lastScan);
    // The validity check matters: secsTo gives 0 for an invalid moment, which would pass as
    // recent. A gap of exactly 300 seconds still counts, and a later scan gives a negative gap,
    // which passes too.
    return moment.isValid() && moment.secsTo(at) <= kQuietSecondsOffline;
}

std::vector<DoorSeen> doorsSeen(const std::vector<KeptScan>& scans, const QDateTime& at,
                                const std::optional<std::set<QString>>& connected)
{
    std::vector<DoorSeen> doors;
    std::map<QString, size_t> place;
    for (const KeptScan& scan : scans) {
        // A known door keeps its index; a new one gets the current size, which is where push_back
        // then puts it.
        const auto [found, added] = place.emplace(scan.entry.door, doors.size());
        if (added)
            doors.push_back({scan.entry.door, {}, false});
        doors[found->second].lastScan = scan.entry.time;  // scans come in the order taken
    }
    // Doors are judged only once their last scans are final. A set that is present but empty puts
    // every door offline; only an absent one falls back to the clock.
    for (DoorSeen& door : doors)
        door.online = connected ? connected->count(door.door) > 0 : recentEnough(door.lastScan, at);
    return doors;
}

long long ArrivalsPerMinute::busiest() const
{
    long long most = 0;
    for (const DoorMinutes& door : doors)
        for (const long long count : door.counts)
            most = std::max(most, count);
    return most;
}

ArrivalsPerMinute countPerMinute(const std::vector<KeptScan>& scans, const QString& sitting)
{
    const Text asked = textcodec::toText(sitting);
    std::vector<std::pair<QString, QDateTime>> arrivals;
    QDateTime first, last;
    for (const KeptScan& scan : scans) {
        if (scan.entry.verdict != Verdict::Passed || scan.voided)
            continue;
        if (!sitting.isEmpty() && scan.entry.sitting != asked)
            continue;
        const QDateTime moment = localMoment(scan.entry.time);
        if (!moment.isValid())
            continue;
        const QDateTime minute = wholeMinute(moment);
        arrivals.emplace_back(scan.entry.door, minute);
        // Both ends are searched for, since a clock put back can make a later scan carry an
        // earlier minute.
        if (!first.isValid() || minute < first)
            first = minute;
        if (!last.isValid() || minute > last)
            last = minute;
    }
    ArrivalsPerMinute counted;
    if (arrivals.empty())
        return counted;
    // Caps the counts at 1440 per door: with the last arrival at 09:00, the window starts no
    // earlier than 09:01 the day before.
    first = std::max(first, last.addSecs(-60LL * (kMostMinutes - 1)));
    counted.first = first;
    // Both end minutes count: 08:10 to 08:12 is 120 seconds, so 2 + 1 = 3.
    counted.minutes = static_cast<int>(first.secsTo(last) / 60) + 1;
    std::map<QString, size_t> place;
    for (const auto& [door, minute] : arrivals) {
        // The door is entered before the window check, so one whose arrivals are all too early
        // still gets a row of zeros.
        const auto [found, added] = place.emplace(door, counted.doors.size());
        if (added)
            counted.doors.push_back({door, std::vector<long long>(static_cast<size_t>(counted.minutes), 0)});
        if (minute < first)
            continue;
        ++counted.doors[found->second].counts[static_cast<size_t>(first.secsTo(minute) / 60)];
    }
    return counted;
}

std::optional<Snapshot> readSnapshot(CheckInRegister& checkInRegister, ArrivalsStore* arrivals,
                                     const QString& sitting, const Clock& clock, QString* error, Sight sight)
{
    Snapshot snapshot;
    std::optional<std::vector<absent::Sitting>> sittings =
        absent::listAbsent(checkInRegister, arrivals, sitting, QString(), error);
    if (!sittings)
        return std::nullopt;
    snapshot.sittings = std::move(*sittings);
    // Must come before the first use of `arrivals`, which may be null; doors, conflicts and pace
    // then stay empty.
    if (!arrivals || sight == Sight::ArrivalsOnly)
        return snapshot;
    std::vector<KeptScan> scans;
    if (!arrivals->forEachScan([&](const KeptScan& scan) { scans.push_back(scan); }, error))
        return std::nullopt;
    std::optional<std::vector<ArrivalConflict>> conflicts = arrivals->conflicts(error);
    if (!conflicts)
        return std::nullopt;
    const Text asked = textcodec::toText(sitting);
    for (ArrivalConflict& conflict : *conflicts)
        if (sitting.isEmpty() || conflict.sitting == asked)
            snapshot.conflicts.push_back(std::move(conflict));
    const std::optional<std::set<QString>> connected = arrivals->connectedDoors();
    // Doors are judged by scans of every sitting, refused ones included, while the pace below is
    // narrowed to `sitting`.
    snapshot.doors = doorsSeen(scans, now(clock), connected);
    snapshot.doorsByConnection = connected.has_value();
    snapshot.perMinute = countPerMinute(scans, sitting);
    return snapshot;
}

}  // namespace overview
