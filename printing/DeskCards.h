#pragma once

#include "printing/Barcode.h"

#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QString>

#include <span>

class QPagedPaintDevice;

// The card on each desk of an exam room (桌贴): the seat number large, the
// name, the admission number, the ID number with its birth date hidden and
// the photo when there is one, and the admission number's barcode when asked
// for and there is room. Cards are laid out on A4 in a grid that
// matches a sheet of labels, or on plain paper with lines to cut along.
namespace deskcards {

// An A4 sheet of labels: its grid and the margins around it, in millimetres.
struct Sheet {
    int columns = 2;
    int rows = 4;
    QMarginsF marginsMm;  // left, top, right, bottom

    double cardWidthMm() const;
    double cardHeightMm() const;
};

// The common A4 label sheets, by the name --layout gives them.
struct Preset {
    const char16_t* name;
    Sheet sheet;
};
std::span<const Preset> presets();

// Smaller cards cannot hold a seat number to read across a room.
inline constexpr double kSmallestCardWidthMm = 35.0;
inline constexpr double kSmallestCardHeightMm = 20.0;

struct Card {
    QString room;
    QString seat;
    QString name;
    QString admissionNumber;
    QString shownIdNumber;   // as the card shows it, its birth date hidden
    const QImage* photo = nullptr;
    // Printed under the lines across the card when it fits (barcodeFit).
    const barcode::Code128* barcode = nullptr;
};

// Whether a card's barcode goes on it: it never makes the photo smaller than
// the card shows it without one, nor leaves the lines less than the smallest
// card's height.
enum class BarcodeFit { Fits, TooLong, CardTooSmall };

class CardWriter {
public:
    CardWriter(QPagedPaintDevice& device, const Sheet& sheet, bool cutMarks);
    CardWriter(const CardWriter&) = delete;
    CardWriter& operator=(const CardWriter&) = delete;

    // Sets the page (A4 portrait, no margins) and starts painting; false
    // when the device cannot be painted on.
    bool begin();
    // The next cards start at the top left of a new page, so that a room's
    // cards can be handed out without cutting another room's.
    void beginRoom() { next_ = 0; }
    // The next card; false when no new page could be started.
    bool addCard(const Card& card);
    bool end();

    // Whether the card's barcode fits on a card of this sheet.
    BarcodeFit barcodeFit(const Card& card) const;

    int pages() const { return pages_; }

private:
    double mm(double millimetres) const { return millimetres * dotsPerMm_; }
    QRectF cell(int index) const;
    void drawCard(const Card& card, const QRectF& cell);
    void drawCutLines();

    QPagedPaintDevice& device_;
    Sheet sheet_;
    bool cutMarks_;
    QPainter painter_;
    double dotsPerMm_ = 0;
    int pages_ = 0;
    int next_ = 0;  // the cell on the page the next card takes
};

}  // namespace deskcards
