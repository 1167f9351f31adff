#pragma once

#include "platform/Clock.h"
#include "venue/AbsentList.h"
#include "venue/ArrivalsStore.h"
#include "venue/CheckInRegister.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <set>
#include <vector>

// What the chief invigilator watches during the morning: every room
// filling up, every door at work, the arrivals that met another, and the
// pace at each door. Read from the register and any arrivals store.
namespace overview {

// A door as the arrivals show it.
struct DoorSeen {
    QString door;
    ScanTime lastScan;  // its latest scan, by the order scans were taken
    bool online = false;
};

// A door that has not scanned for this long is taken to be off: a queue
// at the door scans every few seconds, and a door left open but idle
// between the rush and the cut-off is idle, not working.
constexpr int kQuietSecondsOffline = 5 * 60;

// The moment of `time` as the machine's clock gave it; invalid when it is
// not a time this program kept.
QDateTime localMoment(const ScanTime& time);
// The moment now by `clock`.
QDateTime now(const Clock& clock);

// Each door that scanned, in the order each was first seen, with its last
// scan. Without `connected` (a store that cannot tell who is connected) a
// door is online when its last scan is at most kQuietSecondsOffline before
// `at`, or after it: a clock put back during the morning makes a scan look
// later than now, and that door has just scanned.
std::vector<DoorSeen> doorsSeen(const std::vector<KeptScan>& scans, const QDateTime& at,
                                const std::optional<std::set<QString>>& connected);
// Judges a door again as time goes on, with no new scan.
bool recentEnough(const ScanTime& lastScan, const QDateTime& at);

// Arrivals per minute at each door: counts[i] is the minutes starting
// `first` plus i minutes. Only live arrivals count (a voided one was a
// wrong person scanned); only of `sitting` when it is not empty.
struct DoorMinutes {
    QString door;
    std::vector<long long> counts;
};
struct ArrivalsPerMinute {
    QDateTime first;  // whole minute of the earliest arrival
    int minutes = 0;  // from the earliest arrival's minute to the latest's, both in
    std::vector<DoorMinutes> doors;  // in the order first seen
    long long busiest() const;       // the most arrivals any door had in one minute
};
// A morning longer than this is a clock gone astray; the chart keeps the
// latest part.
constexpr int kMostMinutes = 24 * 60;
ArrivalsPerMinute countPerMinute(const std::vector<KeptScan>& scans, const QString& sitting);

struct Snapshot {
    std::vector<absent::Sitting> sittings;  // rooms with 应到 / 实到 / 缺考
    std::vector<DoorSeen> doors;
    bool doorsByConnection = false;  // judged by the store, not by the clock
    std::vector<ArrivalConflict> conflicts;
    ArrivalsPerMinute perMinute;
};

// What the reader of a store may see of it: everything, or who arrived
// only. A server shows a door's login the arrivals and their voids, not
// each scan or the conflicts, which are the office's to read.
enum class Sight { Everything, ArrivalsOnly };

// The overview of `sitting` (every sitting when empty) as the register and
// `arrivals` hold it now; `arrivals` may be null: nobody has arrived yet.
// With `sight` ArrivalsOnly the rooms alone. None with `error` said when
// either cannot be read.
std::optional<Snapshot> readSnapshot(CheckInRegister& checkInRegister, ArrivalsStore* arrivals,
                                     const QString& sitting, const Clock& clock, QString* error,
                                     Sight sight = Sight::Everything);

}  // namespace overview
