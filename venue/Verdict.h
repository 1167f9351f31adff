#pragma once

#include <QString>

// What the door says to a scan. The numbers are kept in the arrivals file:
// never renumber one, only add.
enum class Verdict {
    NotHere = 1,                // no candidate of the register has the ID or admission number
    AdmissionNumberShared = 2,  // several candidates hold the admission number scanned
    OtherSitting = 3,           // the candidate sits another exam time
    AlreadyArrived = 4,         // the candidate arrived already in this sitting
    WrongRoom = 5,              // the door admits other rooms
    TooLate = 6,                // after the cut-off
    Passed = 7,                 // an arrival, recorded
    NotSaved = 8,               // would have passed, but the arrival could not be kept
    Undone = 9,                 // an arrival voided by the door that took it
};

// The verdict as the door shows it: "通过", "已签到", ...
QString verdictText(Verdict verdict);

// A verdict number read back from the arrivals file; false for one this
// program does not know.
bool isVerdict(long long number);
