#pragma once

#include "server/PgHandles.h"

#include <QString>

#include <set>
#include <string>
#include <utility>

// The venue's server of the load test, on a private cluster bench.sh starts
// (tests/support/private_postgres.sh): a database `admission_bench_venue` made for the
// run (anew, when an earlier run left one),
// `admission-register server init` on it for the register the doors read,
// one login for every door, granted admission_door, with a password made
// here and kept only in a password file of the run's (0600) that a service
// file (pg_service.conf) points the doors to, as a venue sets up its doors.
// Beside the program's tables, the floor's: bench_floor.arrivals, the
// arrivals' shape and unique key, which the same login may insert into.
class LoadServer {
public:
    // `admin`: a connection string of the cluster's superuser, without a
    // database; `tool`: admission-register; the run's files go in `folder`.
    // Sets PGPASSFILE, PGSERVICEFILE and PGSYSCONFDIR for the processes
    // started after it, and clears the other PG* variables. False with
    // `error` said, also when the cluster takes fewer than `connections`.
    bool prepare(const QString& admin, const QString& tool, const QString& registerPath, const QString& folder,
                 int connections, QString* error);
    // The service name the doors are given.
    static QString service() { return QStringLiteral("admission_bench"); }

    // What the server kept, read after the run.
    struct Kept {
        long long liveTwice = -1;  // candidates with more than one live arrival in a sitting
        long long conflicts = -1;  // offline arrivals kept beside another door's
        std::set<std::pair<std::string, std::string>> passes;  // (door, ID number) of each scan kept as a pass
        long long floorRows = -1;
    };
    bool readBack(Kept* kept, QString* error);

private:
    PgConnection venue_;
};
