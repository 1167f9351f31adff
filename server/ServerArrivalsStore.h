#pragma once

#include "server/ServerLayout.h"
#include "server/ServerSession.h"
#include "venue/ArrivalsStore.h"

#include <QByteArray>
#include <QString>

// Why a door cannot use the server. Nothing is recorded on a server refused.
struct ServerProblem {
    enum class Kind {
        None,
        Unreachable,   // stopped, unreachable, or silent past the deadline
        LoginRefused,  // a wrong password, a role it does not know
        Refused,       // not initialised, another register's, a layout unknown, no door's role
        Failed,        // a statement failed
    };
    Kind kind = Kind::None;
    QString text;  // in words, for the door and the command line
    explicit operator bool() const { return kind != Kind::None; }
};

// The arrivals kept on the venue's server (see ServerLayout.h), which every
// door shares: the server alone decides which door's scan is a candidate's
// arrival. Each call waits for the server a short while at most.
class ServerArrivalsStore final : public ArrivalsStore {
public:
    // How long a door waits to log in, and for each statement: a scan's
    // verdict must come in well under 2.5 s.
    static constexpr std::chrono::milliseconds kLoginWait{2000};
    static constexpr std::chrono::milliseconds kStatementWait{2000};

    // Connects, once, and checks the server serves the register of
    // `fingerprint`. False with `problem` said.
    bool open(const ServiceName& service, const QByteArray& fingerprint, ServerProblem* problem);

    bool liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                     QString* error) override;
    AdmitOutcome admit(const ScanEntry& entry) override;
    bool keepScan(const ScanEntry& entry, QString* error) override;
    VoidOutcome voidLatest(const QString& desk, const ScanTime& time, const QString& door) override;
    std::optional<std::map<Text, long long>> arrivalsByRoom(TextView sitting) override;
    std::optional<std::unordered_set<std::string>> arrivedIds(TextView sitting) override;
    bool forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error) override;
    std::optional<std::vector<ArrivalConflict>> conflicts(QString* error) override;
    // The doors whose last scan reached the server in the last five
    // minutes, by the server's clock.
    std::optional<std::set<QString>> connectedDoors() override;

    // A new identity for a scan: a delivery of it repeated adds nothing.
    static QString newScanId();
    // As admit() and keepScan(), with the scan's identity made by the door.
    AdmitOutcome admit(const ScanEntry& entry, const QString& scanId);
    bool keepScan(const ScanEntry& entry, const QString& scanId, QString* error);

    // Delivers a scan a door kept while it could not reach the server: a
    // pass becomes an arrival, or a conflict beside the arrival that stands.
    enum class Delivery { Admitted, Conflict, Kept, Failed };
    Delivery deliver(const ScanEntry& entry, const QString& scanId, QString* error);

    // An arrival recorded offline that met another door's.
    struct Conflict {
        ScanEntry offline;       // the arrival recorded offline
        KeptArrival standing;    // the one that stands
    };
    bool forEachConflict(const std::function<void(const Conflict&)>& visit, QString* error);

    // Asks the server to say when any door's arrival or void changes
    // something: its notices carry nothing of a candidate, and any login
    // may hear them. Then watch noticeSocket() and call takeNotices().
    bool listenForArrivals(QString* error);
    // The server stops telling this connection; what it told is still taken.
    bool stopListening(QString* error);
    int noticeSocket() const { return session_.socket(); }
    // How many notices came since the last call; none when the connection
    // is lost (`error` says why).
    std::optional<int> takeNotices(QString* error);

    // Whether this login may read every scan and conflict (the office's
    // role, admission_admin), not only the arrivals and their voids (a
    // door's). None when the server could not say (`error` says why).
    std::optional<bool> readsEveryScan(QString* error);
    // Asks the server for nothing, to learn that it still answers: a
    // connection cut without a word is found by a statement only.
    bool answers(QString* error);
    // What the last call that failed said, in words.
    const QString& lastError() const { return lastError_; }

    // Whether the last call failed for want of the server (an outage), not
    // for a refusal; the connection is then closed.
    bool lostServer() const { return lostServer_; }
    bool connected() const { return session_.connected(); }
    // Every statement from now on waits until `deadline` at most; none: each
    // its own kStatementWait.
    void setDeadline(std::optional<ServerSession::Deadline> deadline) { deadline_ = deadline; }
    // Without a deadline, how long each statement may wait: a door's scan
    // waits little, the office's list of every scan may take long.
    void setStatementWait(std::chrono::milliseconds wait) { statementWait_ = wait; }

private:
    std::optional<PgResult> run(const char* sql, const std::vector<ServerValue>& values, QString* error);

    ServerSession session_;
    bool lostServer_ = false;
    QString lastError_;
    std::optional<ServerSession::Deadline> deadline_;
    std::chrono::milliseconds statementWait_ = kStatementWait;
};
