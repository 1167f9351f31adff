#pragma once

#include <QString>
#include <QStringList>

// The exam times of a room as its papers (door lists, sign-in sheets) are
// given them: each distinct time once, in order. How many a page lists is the
// page's own (printing/ExamTimeText.h).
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

}  // namespace examtimes
