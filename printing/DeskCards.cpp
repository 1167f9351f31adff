#include "printing/DeskCards.h"

#include "photo/PrintedPhoto.h"
#include "platform/TextCodec.h"
#include "printing/FittedImage.h"
#include "printing/FittedText.h"
#include "printing/PageTable.h"

#include <QPagedPaintDevice>

#include <algorithm>
#include <vector>

namespace deskcards {
namespace {

constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;

const Preset kPresets[] = {
    {u"2x4", {2, 4, QMarginsF(0, 0, 0, 0)}},  // 105 × 74.25 mm
    {u"3x7", {3, 7, QMarginsF(0, 0, 0, 0)}},  // 70 × 42.3 mm
};

// The card's padding: a share of its shorter side, within these bounds.
constexpr double kPaddingShare = 0.07;
constexpr double kSmallestPaddingMm = 2.0;
constexpr double kLargestPaddingMm = 5.0;

// The photo's box is 3:4 as the ticket prints it, no larger than there, and
// never more than this share of the card's width.
constexpr double kPhotoWidthShare = 0.4;
constexpr double kPhotoGapMm = 2.5;

// Between the lines and photo above and the barcode under them.
constexpr double kBarcodeGapMm = 1.5;
// The seat number and the lines above a barcode need at least the height of
// the smallest card.
constexpr double kLinesAboveBarcodeMm = kSmallestCardHeightMm;

constexpr double kCutLineMm = 0.2;
constexpr double kPhotoRuleMm = 0.15;

// The card's lines from the top, each an em of this share of the card's
// inside height; lines that do not fit all get smaller together.
struct Line {
    enum Value { RoomLabel, Seat, Name, AdmissionNumber, IdNumber };
    Value value;
    bool bold;
    double share;
};
// The shares add up to 0.735 and the four gaps to 0.1, so at full scale about a sixth of the
// inside height is left for line spacing and wrapped lines.
constexpr Line kLines[] = {
    {Line::RoomLabel, false, 0.085},
    {Line::Seat, true, 0.36},
    {Line::Name, true, 0.13},
    {Line::AdmissionNumber, false, 0.08},
    {Line::IdNumber, false, 0.08},
};
constexpr double kLineGapShare = 0.025;
constexpr double kShrink = 0.92;
constexpr double kSmallestScale = 0.25;
// The seat number, the same on every card of a room, gives way last.
constexpr double kSeatKeptDownTo = 0.7;

QString lineText(const Card& card, Line::Value value)
{
    switch (value) {
    case Line::RoomLabel:
        return QStringLiteral(u"考场 %1　座位号").arg(card.room);
    case Line::Seat:
        return card.seat;
    case Line::Name:
        return card.name;
    case Line::AdmissionNumber:
        return card.admissionNumber;
    case Line::IdNumber:
        return card.shownIdNumber;
    }
    return {};
}

// The card inside its padding; sizes in `perMm` units to the millimetre.
QRectF insideOf(const Sheet& sheet, const QRectF& cell, double perMm)
{
    const double padding = perMm * std::clamp(std::min(sheet.cardWidthMm(), sheet.cardHeightMm()) * kPaddingShare,
                                              kSmallestPaddingMm, kLargestPaddingMm);
    return cell.adjusted(padding, padding, -padding, -padding);
}

// The photo's box at the right of the space, centred top to bottom.
QRectF photoBoxIn(const QRectF& space, double perMm)
{
    constexpr double kAspect = photo::kPrintedWidthMm / photo::kPrintedHeightMm;
    double height = std::min(perMm * photo::kPrintedHeightMm, space.height());
    double width = height * kAspect;
    if (width > space.width() * kPhotoWidthShare) {
        width = space.width() * kPhotoWidthShare;
        height = width / kAspect;
    }
    return QRectF(space.right() - width, space.center().y() - height / 2, width, height);
}

// The space for the lines and the photo, and the barcode's box under it
// across the card.
std::pair<QRectF, QRectF> splitForBarcode(const QRectF& inside, double perMm)
{
    const double height = perMm * barcode::kHeightMm;
    QRectF above = inside;
    above.setBottom(inside.bottom() - height - perMm * kBarcodeGapMm);
    return {above, QRectF(inside.left(), inside.bottom() - height, inside.width(), height)};
}

}  // namespace

// The cards share what the margins leave, with no gaps between them: three columns with 10 mm
// margins at both sides are 63.3 mm wide each.
double Sheet::cardWidthMm() const { return (kPageWidthMm - marginsMm.left() - marginsMm.right()) / columns; }
double Sheet::cardHeightMm() const { return (kPageHeightMm - marginsMm.top() - marginsMm.bottom()) / rows; }

std::span<const Preset> presets() { return kPresets; }

CardWriter::CardWriter(QPagedPaintDevice& device, const Sheet& sheet, bool cutMarks)
    : device_(device), sheet_(sheet), cutMarks_(cutMarks)
{
}

bool CardWriter::begin() { return pagetable::beginA4(device_, painter_, &dotsPerMm_); }

bool CardWriter::end() { return painter_.end(); }

// Counts from left to right, then down. On the 2x4 sheet index 5 is column 1, row 2, so its corner
// lies at 105 mm, 148.5 mm. The sheet needs at least one column and one row, as both are divisors.
QRectF CardWriter::cell(int index) const
{
    const int column = index % sheet_.columns;
    const int row = index / sheet_.columns;
    return QRectF(mm(sheet_.marginsMm.left() + column * sheet_.cardWidthMm()),
                  mm(sheet_.marginsMm.top() + row * sheet_.cardHeightMm()), mm(sheet_.cardWidthMm()),
                  mm(sheet_.cardHeightMm()));
}

BarcodeFit CardWriter::barcodeFit(const Card& card) const
{
    // In millimetres: the fit depends on the sheet and the card, not on the
    // device or the card's place.
    const QRectF whole = insideOf(sheet_, QRectF(0, 0, sheet_.cardWidthMm(), sheet_.cardHeightMm()), 1.0);
    const auto [above, box] = splitForBarcode(whole, 1.0);
    if (!card.barcode || !card.barcode->fits(box, 1.0))
        return BarcodeFit::TooLong;
    const bool photographed = card.photo && !card.photo->isNull();
    if (photographed ? photoBoxIn(above, 1.0).height() < photoBoxIn(whole, 1.0).height()
                     : above.height() < kLinesAboveBarcodeMm)
        return BarcodeFit::CardTooSmall;
    return BarcodeFit::Fits;
}

void CardWriter::drawCard(const Card& card, const QRectF& cell)
{
    QRectF inside = insideOf(sheet_, cell, dotsPerMm_);
    if (card.barcode && barcodeFit(card) == BarcodeFit::Fits) {
        const auto [above, box] = splitForBarcode(inside, dotsPerMm_);
        card.barcode->draw(painter_, box, dotsPerMm_, Qt::AlignHCenter);
        inside = above;
    }
    QRectF text = inside;
    if (card.photo && !card.photo->isNull()) {
        const QRectF box = photoBoxIn(inside, dotsPerMm_);
        const QRectF drawn = fittedimage::draw(painter_, *card.photo, box);
        painter_.setPen(QPen(Qt::gray, mm(kPhotoRuleMm)));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(drawn);
        text.setRight(box.left() - mm(kPhotoGapMm));
    }

    // Every line whole: a long one wraps or gets smaller, and when the lines
    // are taller than the card they all get smaller.
    QString texts[std::size(kLines)];
    for (size_t i = 0; i < std::size(kLines); ++i)
        texts[i] = lineText(card, kLines[i].value);
    std::vector<fittedtext::Fitted> fitted(std::size(kLines));
    double gap = 0;
    double total = 0;
    for (double scale = 1.0;; scale *= kShrink) {
        total = 0;
        gap = inside.height() * kLineGapShare * scale;
        for (size_t i = 0; i < std::size(kLines); ++i) {
            const double lineScale =
                kLines[i].value == Line::Seat ? std::min(1.0, scale / kSeatKeptDownTo) : scale;
            const int pixels = qRound(inside.height() * kLines[i].share * lineScale);
            fitted[i] = fittedtext::fit(texts[i], kLines[i].bold ? gbk<u"粗体">() : gbk<u"宋体">(), pixels,
                                        text.width(), &device_);
            total += fitted[i].height;
        }
        total += gap * static_cast<double>(std::size(kLines) - 1);
        if (total <= text.height() || scale * kShrink < kSmallestScale)
            break;
    }
    painter_.setPen(Qt::black);
    double y = text.top() + std::max(0.0, (text.height() - total) / 2);
    for (size_t i = 0; i < std::size(kLines); ++i) {
        const QRectF box(text.left(), y, text.width(), fitted[i].height);
        fittedtext::draw(painter_, texts[i], fitted[i], box, Qt::AlignHCenter);
        y += fitted[i].height + gap;
    }
}

void CardWriter::drawCutLines()
{
    QPen pen(Qt::darkGray, mm(kCutLineMm), Qt::DashLine);
    painter_.setPen(pen);
    // Spans from the first cell to the last, so the lines stop at the margins. Both loops include
    // the far edge: 2 columns get 3 lines.
    const QRectF grid(cell(0).topLeft(), cell(sheet_.columns * sheet_.rows - 1).bottomRight());
    for (int column = 0; column <= sheet_.columns; ++column) {
        const double x = grid.left() + column * mm(sheet_.cardWidthMm());
        painter_.drawLine(QPointF(x, grid.top()), QPointF(x, grid.bottom()));
    }
    for (int row = 0; row <= sheet_.rows; ++row) {
        const double y = grid.top() + row * mm(sheet_.cardHeightMm());
        painter_.drawLine(QPointF(grid.left(), y), QPointF(grid.right(), y));
    }
}

bool CardWriter::addCard(const Card& card)
{
    if (!painter_.isActive())
        return false;
    // A page is started when a card needs it, not when the last one fills up, so a full final page
    // is not followed by an empty one. The first page needs no newPage(), as the device already
    // stands on it.
    if (next_ == 0) {
        if (pages_ > 0 && !device_.newPage())
            return false;
        ++pages_;
        if (cutMarks_)
            drawCutLines();
    }
    drawCard(card, cell(next_));
    // Wraps to 0 after the last cell: on the 2x4 sheet the eighth card sets it back, and the ninth
    // opens the next page.
    next_ = (next_ + 1) % (sheet_.columns * sheet_.rows);
    return true;
}

}  // namespace deskcards
