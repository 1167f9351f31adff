#pragma once

#include <QPainter>
#include <QString>

#include <vector>

class QPagedPaintDevice;

// The list of the absent (缺考名单) an exam room reports after the cut-off:
// A4 portrait pages in the sign-in sheet's type, one room after the other,
// each with the room, its exam time, 应到 / 实到 / 缺考, and a table of the
// candidates who did not arrive (seat, name, admission number, masked ID
// number). A room with nobody absent has its page too, so the report of
// every room is on paper.
namespace absentsheet {

struct Row {
    QString seat;
    QString name;
    QString admissionNumber;
    QString shownIdNumber;  // as the sheets show it, its birth date hidden
};

struct Room {
    QString number;    // as printed: "01"
    QString examTime;  // the sitting
    long long expected = 0;
    long long arrived = 0;
    std::vector<Row> absent;  // in seat order
};

class AbsentWriter {
public:
    explicit AbsentWriter(QPagedPaintDevice& device);
    AbsentWriter(const AbsentWriter&) = delete;
    AbsentWriter& operator=(const AbsentWriter&) = delete;

    // False when the device cannot be painted on.
    bool begin();
    // The room's pages; false when no new page could be started.
    bool addRoom(const Room& room);
    bool end();

    int pages() const { return pages_; }

private:
    double headerBottom(const Room& room, bool draw);

    QPagedPaintDevice& device_;
    QPainter painter_;
    double dotsPerMm_ = 0;
    int pages_ = 0;
};

}  // namespace absentsheet
