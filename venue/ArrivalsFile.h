#pragma once

#include "register/SqliteHandles.h"
#include "venue/ArrivalsStore.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Why an arrivals file cannot be used. Nothing is written to a file refused.
struct ArrivalsProblem {
    enum class Kind {
        None,
        Missing,        // there is none yet, and it was not to be made
        CannotOpen,     // not a regular file, or the system refused it: `reason`
        NotArrivals,    // an SQLite file, or some other file, that is not one of ours
        Damaged,        // ours, but SQLite finds it damaged: `reason`
        OtherRegister,  // kept for a register with other candidates
    };
    Kind kind = Kind::None;
    QString file;
    QString reason;
    explicit operator bool() const { return kind != Kind::None; }
};

// The problem in words for the door and the command line.
QString describe(const ArrivalsProblem& problem);

// The arrivals kept in an SQLite file beside the register: the register's
// name with ".arrivals" for ".edb". Every scan is a row of `scans`, numbered
// in the order taken (the number, not the clock, is the order); an arrival is
// a row of `arrivals` naming its scan, and a void a row of `voids` naming
// the arrival and the scan that voided it:
//   about(key TEXT PRIMARY KEY, value BLOB)     the register's fingerprint, and
//                                               what a door read of it, for the next
//   scans(sequence INTEGER PRIMARY KEY AUTOINCREMENT, verdict, token,
//         id_number, sitting, room, local_time, time_zone, door, desk)
//   arrivals(scan PRIMARY KEY, id_number, sitting, round,
//            UNIQUE (id_number, sitting, round)), indexed by sitting for the counts
//   voids(arrival PRIMARY KEY, scan UNIQUE)
// `round` counts the candidate's voided arrivals in the sitting before this
// one, so the UNIQUE constraint admits a candidate once, and once more after
// each void, whichever process is first. The file is in WAL mode with
// synchronous=FULL: a commit is on the disk when it returns. Its -wal and
// -shm files take the file's own mode, 0600.
class ArrivalsFile final : public ArrivalsStore {
public:
    // "例子.arrivals" for "例子.edb".
    static QString pathFor(const QString& registerPath);

    enum class Opening { CreateIfMissing, ExistingOnly };
    // Opens the file kept for the register whose candidates have
    // `fingerprint`, making it when it is missing and `opening` allows:
    // several processes making it at once make one file, and none fails.
    bool open(const QString& path, const QByteArray& fingerprint, Opening opening, ArrivalsProblem* problem);

    // What a door kept of its reading of the register (the register's
    // summary) while the register file was the one of `stamp`; none when it
    // kept none, or another, or the file cannot be read. Only reads.
    static std::optional<QByteArray> keptSummary(const QString& path, const QByteArray& stamp);
    // Keeps the summary of the register of `stamp`, for the next door to start.
    bool keepSummary(const QByteArray& stamp, const QByteArray& summary);

    bool liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                     QString* error) override;
    AdmitOutcome admit(const ScanEntry& entry) override;
    bool keepScan(const ScanEntry& entry, QString* error) override;
    VoidOutcome voidLatest(const QString& desk, const ScanTime& time, const QString& door) override;
    std::optional<std::map<Text, long long>> arrivalsByRoom(TextView sitting) override;
    std::optional<std::unordered_set<std::string>> arrivedIds(TextView sitting) override;
    bool forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error) override;

    // For a door whose arrivals go to a server while it is out of reach:
    // the scan is kept here, with the identity `scanId` it carries to the
    // server, as not delivered yet (a table `outbox` beside the scans).
    AdmitOutcome admitUndelivered(const ScanEntry& entry, const QString& scanId);
    // The copy of an arrival the server keeps, for the door to know offline
    // whom it admitted: committed without waiting for the disk, as the
    // server has it for good already. What a power cut takes of these copies
    // it takes whole (the file stays consistent), and the scans kept for
    // delivery are written through to the disk as ever.
    AdmitOutcome admitCopy(const ScanEntry& entry);
    bool keepUndelivered(const ScanEntry& entry, const QString& scanId, QString* error);

    struct UndeliveredScan {
        long long sequence = 0;
        QString scanId;
        ScanEntry entry;
    };
    // The scans kept undelivered, in the order taken. False when they cannot be read.
    bool undelivered(std::vector<UndeliveredScan>* scans, QString* error);
    // The server has the scan now.
    bool markDelivered(long long sequence, QString* error);

private:
    bool prepareNew(const QByteArray& fingerprint, ArrivalsProblem* problem);
    bool checkKept(const QByteArray& fingerprint, ArrivalsProblem* problem);
    bool insertScan(const ScanEntry& entry);
    std::optional<KeptArrival> readLive(TextView idNumber, TextView sitting, bool* read);
    QString lastError();

    QString path_;
    Database database_;
    QString undeliveredId_;  // while a scan is kept undelivered: its identity
};
