#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// One row of the benchmark table, and the table itself: every figure is the
// median of what was measured, shown beside its floor and the median of the
// ratios of pairs timed moments apart (or, for a limit of its own, against
// that limit).
namespace figuretable {

enum class Unit { Milliseconds, Microseconds, Seconds, MebibytesFromKib, KibibytesFromBytes };

struct Figure {
    QString name;
    double measured = 0;  // ns, KiB or bytes, as the unit says
    double floor = 0;     // same; ignored when `limit` is set
    double ratio = 0;
    Unit unit = Unit::Milliseconds;
    double target = 0;    // the ratio's ceiling, or with `limit` the measure's
    bool limit = false;   // measured against an amount, not a floor
};

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of top[i] / bottom[i] over the pairs both have.
inline double pairedRatio(const std::vector<double>& top, const std::vector<double>& bottom)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(top.size(), bottom.size()); ++i)
        if (bottom[i] > 0)
            ratios.push_back(top[i] / bottom[i]);
    return median(ratios);
}

inline Figure paired(QString name, const std::vector<double>& measured,
                     const std::vector<double>& floor, Unit unit, double target)
{
    return {std::move(name), median(measured), median(floor), pairedRatio(measured, floor), unit,
            target, false};
}

inline QString amount(double value, Unit unit)
{
    switch (unit) {
    case Unit::Milliseconds:
        return QStringLiteral("%1 ms").arg(value / 1e6, 0, 'f', 1);
    case Unit::Microseconds:
        return QStringLiteral(u"%1 µs").arg(value / 1e3, 0, 'f', 1);
    case Unit::Seconds:
        return QStringLiteral("%1 s").arg(value / 1e9, 0, 'f', 2);
    case Unit::MebibytesFromKib:
        return QStringLiteral("%1 MiB").arg(value / 1024.0, 0, 'f', 1);
    case Unit::KibibytesFromBytes:
        return QStringLiteral("%1 KiB").arg(value / 1024.0, 0, 'f', 0);
    }
    return {};
}

inline bool met(const Figure& figure)
{
    return figure.limit ? figure.measured > 0 && figure.measured <= figure.target
                        : figure.ratio > 0 && figure.ratio <= figure.target;
}

// The table in Markdown; the names of the figures that missed their target
// are added to `missed`.
inline QString markdown(const std::vector<Figure>& figures, QStringList& missed)
{
    QString out = QStringLiteral("| figure | measured | floor | ratio | target | ok? |\n"
                                 "|---|---|---|---|---|---|\n");
    for (const Figure& figure : figures) {
        const bool ok = met(figure);
        if (!ok)
            missed << figure.name;
        out += figure.limit
                   ? QStringLiteral(u"| %1 | %2 | — | — | ≤ %3 | %4 |\n")
                         .arg(figure.name, amount(figure.measured, figure.unit),
                              amount(figure.target, figure.unit),
                              ok ? QStringLiteral("yes") : QStringLiteral("no"))
                   : QStringLiteral(u"| %1 | %2 | %3 | %4× | ≤ %5× | %6 |\n")
                         .arg(figure.name, amount(figure.measured, figure.unit),
                              amount(figure.floor, figure.unit))
                         .arg(figure.ratio, 0, 'f', 2)
                         .arg(figure.target, 0, 'f', 2)
                         .arg(ok ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return out;
}

}  // namespace figuretable
