#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <vector>

class QPagedPaintDevice;

// The sign-in sheet (签到表) an exam room's invigilator has candidates sign:
// A4 portrait pages per room, each with the title, the room, its exam times
// and a table of seat, name, admission number, masked ID number and an empty
// signature column, and the candidate's photo beside it when the register
// holds photos: a page table (pagetable), whose values are printed whole: a
// long one gets smaller type or more lines, and its row grows; a row is never
// split across pages.
namespace signinsheet {

struct Row {
    QString seat;
    QString name;
    QString admissionNumber;
    QString shownIdNumber;  // as the sheet shows it, its birth date hidden
    QImage photo;           // none: the cell stays empty
};

struct Room {
    QString number;          // as printed: "01"
    QStringList examTimes;   // the distinct times found in the room
    std::vector<Row> rows;   // in the order printed
};

// Draws rooms one after the other on a paged device, each starting on a new
// page and numbered "第 x 页 / 共 y 页" within its room, so that each room's
// sheets form a whole that can be handed out, or printed apart, on its own.
class SheetWriter {
public:
    // With `photoColumn`, a column of photos before the signature, and rows
    // tall enough for them.
    explicit SheetWriter(QPagedPaintDevice& device, bool photoColumn = false);
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    // Sets the page (A4 portrait, no margins) and starts painting. False when
    // the device cannot be painted on (its file cannot be written).
    bool begin();
    // The room's pages. False when no new page could be started.
    bool addRoom(const Room& room);
    // Ends painting; false when the device could not finish.
    bool end();

    int pages() const { return pages_; }

private:
    double mm(double millimetres) const;
    int pointsToPixels(double points) const;
    double drawHeader(const Room& room, bool draw);
    void drawFooter(const Room& room, int page, int pageCount);

    QPagedPaintDevice& device_;
    bool photoColumn_;
    QPainter painter_;
    double dotsPerMm_ = 0;
    int pages_ = 0;
};

}  // namespace signinsheet
