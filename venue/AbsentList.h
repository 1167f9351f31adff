#pragma once

#include "venue/ArrivalsStore.h"
#include "venue/CheckInRegister.h"

#include <QString>

#include <optional>
#include <vector>

// Who did not arrive, per sitting and room, as the venue reports it to the
// exam authority after the cut-off.
namespace absent {

struct Candidate {
    QString seat;
    QString name;
    QString admissionNumber;
    QString maskedIdNumber;  // as the sheets show it
};

struct Room {
    Text number;  // empty: none could be read from the admission numbers
    QString shown;
    long long expected = 0;  // 应到
    long long arrived = 0;   // 实到: with a live arrival
    std::vector<Candidate> absent;  // 缺考, in seat order
};

struct Sitting {
    QString examTime;
    std::vector<Room> rooms;  // in order, a room without a number last
};

// The sittings in order (only `sitting` when it is not empty), each with
// its rooms (only `room` when it is not empty; "1" is room 01). `arrivals`
// may be null: nobody has arrived yet. None when the register or the
// arrivals cannot be read (`error` says which).
std::optional<std::vector<Sitting>> listAbsent(CheckInRegister& checkInRegister, ArrivalsStore* arrivals,
                                               const QString& sitting, const QString& room, QString* error);

}  // namespace absent
