#pragma once

#include "printing/PageTable.h"

#include <QPainter>
#include <QString>
#include <QStringList>

#include <vector>

class QPagedPaintDevice;

// The list posted on an exam room's door (门贴): the room number and the
// exam time large enough to read from two metres, the venue, and every seat
// with its candidate. A4 portrait; a room whose list is longer than a page
// goes on, with the header repeated, on the next.
namespace doorlist {

struct Row {
    QString seat;
    QString name;
    QString admissionNumber;
};

struct Room {
    QString number;         // as printed: "01"
    QStringList examTimes;  // the distinct times found in the room
    QString venue;          // the ticket's venue line
    std::vector<Row> rows;  // in the order printed
};

// The smallest heights of the room number's and the exam time's digits.
inline constexpr double kRoomDigitsMm = 22.0;
inline constexpr double kTimeDigitsMm = 8.5;

class DoorListWriter {
public:
    explicit DoorListWriter(QPagedPaintDevice& device);
    DoorListWriter(const DoorListWriter&) = delete;
    DoorListWriter& operator=(const DoorListWriter&) = delete;

    // Sets the page (A4 portrait, no margins) and starts painting. False when
    // the device cannot be painted on.
    bool begin();
    // The room's pages, the first on a new page. False when no page could be started.
    bool addRoom(const Room& room);
    bool end();

    int pages() const { return pages_; }

private:
    double mm(double millimetres) const { return millimetres * dotsPerMm_; }
    double drawHeader(const Room& room, bool draw);
    void drawFooter(const Room& room, int page, int pageCount);

    QPagedPaintDevice& device_;
    QPainter painter_;
    double dotsPerMm_ = 0;
    int pages_ = 0;
};

}  // namespace doorlist
