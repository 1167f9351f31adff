#pragma once

#include "platform/Text.h"
#include "venue/Verdict.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// The moment of a scan as the machine's clock gave it: its local time and the
// time zone it was local to, so that a list read elsewhere or after a change
// of zone still says when.
struct ScanTime {
    QString local;  // "2027-06-07 08:12:05"
    QString zone;   // "Asia/Shanghai +08:00"
    // "08:12:05"
    QString timeOfDay() const { return local.mid(11); }
};

// One scan to keep, as the door judged it.
struct ScanEntry {
    Verdict verdict = Verdict::NotHere;
    // The token taken from the scan, never the reader's whole line; for a
    // token that names nobody, with its runs of digits masked.
    QString token;
    ScanTime time;
    QString door;     // the door's name, as the invigilator gave it
    QString desk;     // the check-in that took it: one window or one run, for its own undo
    Text idNumber;    // the candidate's, when the scan named one
    Text sitting;     // the exam time it was judged in
    Text room;        // the candidate's room
};

// An arrival kept, as the card of a second scan tells it.
struct KeptArrival {
    long long sequence = 0;  // its place among every scan kept
    ScanTime time;
    QString door;
};

struct AdmitOutcome {
    enum class Kind { Admitted, AlreadyArrived, Failed };
    Kind kind = Kind::Failed;
    std::optional<KeptArrival> earlier;  // AlreadyArrived: the arrival that stands
    QString error;                       // Failed: the store's reason
    // Admitted by this door alone, kept in its own file, for a server it
    // could not reach: the server has it when the door delivers it.
    bool offline = false;
};

struct VoidOutcome {
    enum class Kind { Voided, NothingToVoid, Failed };
    Kind kind = Kind::Failed;
    Text idNumber;  // Voided: whose arrival
    Text sitting;
    KeptArrival arrival;
    QString error;
};

// One kept scan with what became of it, for the list of arrivals.
struct KeptScan {
    long long sequence = 0;
    ScanEntry entry;
    bool voided = false;  // an arrival voided later
};

// Two live arrivals of one candidate in one sitting, kept side by side: a
// door that could not reach the others admitted on its own, and the
// arrival it delivered later met one already there. Neither is dropped or
// merged; the venue decides which stands.
struct ArrivalConflict {
    Text idNumber;
    Text sitting;
    Text room;
    KeptArrival first;   // the one already there
    KeptArrival second;  // the one that met it
};

// Where a venue keeps its arrivals: a file beside the register, or a server
// the doors share. Every kind keeps the same promises: an arrival is kept
// for good before admit() returns Admitted; a candidate has at most one
// live arrival per sitting, however many doors admit at once; a void is
// kept beside the arrival it voids, never in its place; scans keep the
// order they were taken in, whatever the clock says.
class ArrivalsStore {
public:
    virtual ~ArrivalsStore() = default;

    // True while the store keeps arrivals for a server it cannot reach: a
    // door shows it, so the staff know the other doors do not see them yet.
    virtual bool offline() const { return false; }

    // A scan begins: the calls that judge and keep it, until the next
    // scan's, are this one's. A store that waits for a server gives them one
    // wait in all, from here, so that the door's verdict comes in time.
    virtual void beginScan() {}

    // The candidate's live arrival in the sitting; none when there is none.
    // False when the store could not be read (`error` says why).
    virtual bool liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                             QString* error) = 0;

    // Keeps a passing scan as the candidate's arrival, unless a live one
    // stands: the scan is then kept as AlreadyArrived, and the one that
    // stands given.
    virtual AdmitOutcome admit(const ScanEntry& entry) = 0;

    // Keeps a refused scan. False with `error` said.
    virtual bool keepScan(const ScanEntry& entry, QString* error) = 0;

    // Voids the latest live arrival that `desk` admitted, keeping the void
    // as a scan of its own at `time` and `door`.
    virtual VoidOutcome voidLatest(const QString& desk, const ScanTime& time, const QString& door) = 0;

    // Live arrivals of the sitting, by room.
    virtual std::optional<std::map<Text, long long>> arrivalsByRoom(TextView sitting) = 0;
    // The ID numbers with a live arrival in the sitting.
    virtual std::optional<std::unordered_set<std::string>> arrivedIds(TextView sitting) = 0;

    // Every scan kept, in the order taken. False when the store could not be
    // read to its end (`error` says why).
    virtual bool forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error) = 0;

    // The conflicts kept, in the order they arose; none when the store
    // could not be read (`error` says why). A store every door writes into
    // at once, as a file on one machine is, admits each candidate once and
    // never holds one: this default says so.
    virtual std::optional<std::vector<ArrivalConflict>> conflicts(QString* error)
    {
        (void)error;
        return std::vector<ArrivalConflict>{};
    }

    // The doors connected to the store right now, by name; none when the
    // store cannot tell, as a file cannot: a door is then judged by how
    // recent its last scan is by the overview's clock. A server knows it
    // better: from its own list of connections, or from the time its own
    // clock gave each door's last scan, whatever the doors' clocks say.
    virtual std::optional<std::set<QString>> connectedDoors() { return std::nullopt; }

    // Where word comes that some door changed the arrivals, for a window to
    // watch for reading instead of asking again and again: a server's
    // connection. -1 while the store hears no such word (a file, a server
    // out of reach); it may change after any call.
    virtual int changeSocket() { return -1; }
    // How many changes were heard since the last call, read without
    // waiting. A store that finds its server gone goes offline here.
    virtual int takeChanges() { return 0; }
};
