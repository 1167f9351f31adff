#pragma once

#include "server/ServerSession.h"

#include <QByteArray>
#include <QString>

// The tables the doors share on the venue's server, in a schema of their
// own ("admission"):
//   layout(program, version, fingerprint)   which program made them, in
//                                           which layout, for which register
//   scans(sequence, scan_id UNIQUE, verdict, token, id_number, sitting, room,
//         local_time, time_zone, door, desk, login, received)
//   arrivals(scan, id_number, sitting, round, room, local_time, time_zone, door,
//            UNIQUE (id_number, sitting, round))
//   voids(arrival PRIMARY KEY, scan UNIQUE)
//   conflicts(scan PRIMARY KEY, standing)   an arrival a door recorded offline
//                                           that met another door's, kept beside it
//   room_counts(sitting, room, arrived)     each room's live arrivals, kept by
//                                           triggers on arrivals and voids
// as the arrivals file keeps them: `round` counts the candidate's voids
// before the arrival, so the unique key admits a candidate once per sitting,
// and once more after each void, whichever door is first. Each scan carries
// the identity its door made for it, so a delivery repeated adds nothing.
// The doors write through functions only (admit, keep_scan, void_latest, deliver),
// which the server runs as the tables' owner; no role but the owner may
// change or delete a row.
namespace server_layout {

constexpr int kVersion = 1;

// Why a server cannot serve this register's doors. Not an outage: trying
// again changes nothing.
struct Refusal {
    enum class Kind {
        None,
        NotInitialised,  // no tables of ours: `server init` was not run
        OtherProgram,    // tables of those names that another program made
        UnknownLayout,   // a layout version this program does not know
        OtherRegister,   // bound to a register with other candidates
        NotPermitted,    // the login has not been granted admission_door
    };
    Kind kind = Kind::None;
    QString detail;
    explicit operator bool() const { return kind != Kind::None; }
};
QString describe(const Refusal& refusal);

// Makes the tables, functions and roles on the database, for the register
// of `fingerprint`, or finds them made already for it; changes nothing when
// they are another program's or bound to another register (`refusal`).
// False with `error` or `refusal` said.
bool initialise(ServerSession& session, const QByteArray& fingerprint, Refusal* refusal, ServerError* error);

// Checks the server a door connected to: made by this program, in a layout
// it knows, for the register of `fingerprint`.
bool check(ServerSession& session, const QByteArray& fingerprint, ServerSession::Deadline deadline,
           Refusal* refusal, ServerError* error);

}  // namespace server_layout
