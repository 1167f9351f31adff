/*
 * Reads Qt's current date once, so year, month and day agree.
 */
#include "platform/Clock.h"

#include <QDate>

CalendarDate SystemClock::today() const
{
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}
