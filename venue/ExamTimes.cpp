/*
 * Drops empty and repeated exam times as they arrive; sorts a copy when asked.
 */
#include "venue/ExamTimes.h"

namespace examtimes {

void Collector::add(const QString& time)
{
    if (!time.isEmpty() && !times_.contains(time))
        times_ << time;
}

QStringList Collector::sorted() const
{
    QStringList times = times_;
    times.sort();
    return times;
}

}  // namespace examtimes
