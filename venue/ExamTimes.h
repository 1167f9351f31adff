#pragma once

#include <QString>
#include <QStringList>

// The exam times of a room as its papers (door lists, sign-in sheets) print
// them: each distinct time once, in order, and cut short with a count when
// there are more than a page has room for.
namespace examtimes {

// Gathers a room's times one record after the other.
class Collector {
public:
    // An empty time is none.
    void add(const QString& time);
    // The distinct times, sorted.
    QStringList sorted() const;

private:
    QStringList times_;
};

struct Summary {
    QStringList listed;   // the times printed one by one
    qsizetype total = 0;  // how many distinct times there are
    bool cut() const { return listed.size() < total; }
};

// All of `times` when there are at most `listedAtMost`, else the first
// `listedWhenCut` of them (the count that follows takes room too).
Summary summarise(const QStringList& times, qsizetype listedAtMost, qsizetype listedWhenCut);

}  // namespace examtimes
