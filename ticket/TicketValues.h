#pragma once

#include "platform/Clock.h"
#include "platform/Text.h"
#include "ticket/TicketLayout.h"

// Values the ticket derives from what it prints.

// "2015-8-2": no leading zeros.
Text dateText(const CalendarDate& date);

// The two bytes after the first "-" of the admission number ("ABCD-02-16" gives
// "02"). Shorter when the number ends sooner, empty without a "-"; a character
// that the two-byte cut would split is left out rather than printed broken.
Text roomOf(TextView admissionNumber);

// The last two bytes of the admission number, by the same rules.
Text seatOf(TextView admissionNumber);

// What a ticket is filled with: the result boxes as they stand, or a record.
struct TicketParticulars {
    Text name;
    Text idNumber;
    Text admissionNumber;
    Text examTime;
};

// The value a written line ends with.
Text particularValue(Particular particular, const TicketParticulars& particulars,
                     const CalendarDate& printDate);
