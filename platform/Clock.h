/*
 * Gives callers today's date through an interface, so another Clock can replace the system's.
 */
#pragma once

struct CalendarDate {
    int year;
    int month;
    int day;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual CalendarDate today() const = 0;
};

// The machine's local date.
class SystemClock final : public Clock {
public:
    CalendarDate today() const override;
};
