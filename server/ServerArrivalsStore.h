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

private:
    std::optional<PgResult> run(const char* sql, const std::vector<ServerValue>& values, QString* error);

    ServerSession session_;
};
