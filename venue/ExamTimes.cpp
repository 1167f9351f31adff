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

Summary summarise(const QStringList& times, qsizetype listedAtMost, qsizetype listedWhenCut)
{
    if (times.size() <= listedAtMost)
        return {times, times.size()};
    return {times.mid(0, listedWhenCut), times.size()};
}

}  // namespace examtimes
