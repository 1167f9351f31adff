/*
 * Derives the values that end a ticket's written lines: particularValue picks one per layout row,
 * passing the date, room and seat to the helpers above it, which cut text by bytes but only at
 * character boundaries.
 */
#include "ticket/TicketValues.h"

#include "platform/Joined.h"

#include <algorithm>
#include <string>

namespace {

constexpr size_t kPartBytes = 2;

}  // namespace

Text dateText(const CalendarDate& date)
{
    return Text::fromBytes(joined(date.year, '-', date.month, '-', date.day));
}

Text roomOf(TextView admissionNumber)
{
    const size_t hyphen = admissionNumber.find('-');
    if (hyphen == TextView::npos)
        return {};
    const size_t begin = hyphen + 1;
    size_t end = begin;
    // Whole characters are added while they fit in two bytes: for "ABCD-02-16" begin is 5, end
    // moves to 7, and the next "-" would make three, leaving "02".
    while (end < admissionNumber.size()) {
        const size_t next = end + characterLength(admissionNumber, end);
        if (next - begin > kPartBytes)
            break;
        end = next;
    }
    return Text(admissionNumber.substr(begin, end - begin));
}

Text seatOf(TextView admissionNumber)
{
    const size_t size = admissionNumber.size();
    const size_t from = size > kPartBytes ? size - kPartBytes : 0;
    // Character boundaries are only known walking forward.
    size_t at = 0;
    // For ten bytes the walk stops at 8. A character lying across that point is stepped over
    // whole, so the result is then shorter than two bytes.
    while (at < from)
        at += characterLength(admissionNumber, at);
    return Text(admissionNumber.substr(std::min(at, size)));
}

Text particularValue(Particular particular, const TicketParticulars& particulars,
                     const CalendarDate& printDate)
{
    switch (particular) {
    case Particular::None:
        return {};
    case Particular::Date:
        return dateText(printDate);
    case Particular::Name:
        return particulars.name;
    case Particular::IdNumber:
        return particulars.idNumber;
    case Particular::AdmissionNumber:
        return particulars.admissionNumber;
    case Particular::ExamTime:
        return particulars.examTime;
    case Particular::Room:
        return roomOf(particulars.admissionNumber);
    case Particular::Seat:
        return seatOf(particulars.admissionNumber);
    }
    return {};
}
