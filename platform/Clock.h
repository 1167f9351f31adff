#pragma once

struct CalendarDate {
    int year;
    int month;
    int day;
};

struct TimeOfDay {
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-59
};

// The local date and time, asked when they are needed: a program left running
// past midnight sees the new day. Tests give one of their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual CalendarDate today() const = 0;
    virtual TimeOfDay timeOfDay() const = 0;
};

// The machine's local date and time.
class SystemClock final : public Clock {
public:
    CalendarDate today() const override;
    TimeOfDay timeOfDay() const override;
};
