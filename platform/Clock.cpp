/*
 * Reads Qt's local clock afresh on each call; a date and time fetched around midnight may not
 * match.
 */
#include "platform/Clock.h"

#include <QDate>
#include <QTime>

CalendarDate SystemClock::today() const
{
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}

TimeOfDay SystemClock::timeOfDay() const
{
    const QTime time = QTime::currentTime();
    return {time.hour(), time.minute(), time.second()};
}
