#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// A Code 128 barcode of a short text (an admission number), as the door's
// scanners read it: the bars as libzint encodes them, drawn as filled
// rectangles so that the PDF keeps them sharp at any printer's resolution,
// quiet zones either side, and the text printed under the bars for a person.
namespace barcode {

// One module (the narrowest bar) on paper: never narrower than a laser
// printer's toner keeps apart, and wider where the space allows, which a
// scanner reads from further off and a coarse picture of the page (a phone's,
// 150 dpi) keeps sharper: at the narrowest a module is two pixels there.
inline constexpr double kNarrowestModuleMm = 0.34;
inline constexpr double kWidestModuleMm = 0.5;
inline constexpr double kBarHeightMm = 10.0;
// The white each side that tells a scanner where the symbol starts and ends.
inline constexpr int kQuietZoneModules = 10;
// The text under the bars: a gap, then a line of this em.
inline constexpr double kTextGapMm = 1.0;
inline constexpr double kTextEmMm = 2.8;
inline constexpr double kTextLineMm = 1.4 * kTextEmMm;
// Bars and text: what a barcode takes from the top of the space it is given.
inline constexpr double kHeightMm = kBarHeightMm + kTextGapMm + kTextLineMm;

class Code128 {
public:
    // libzint's Code 128 of the text; nothing for an empty text or one with a
    // character other than printable ASCII. Code 128 reaches the rest of
    // ISO 8859-1 through a shift that scanners typing as a keyboard turn into
    // other characters, and nothing beyond it.
    static std::optional<Code128> encode(const QString& text);

    const QString& text() const { return text_; }
    // The symbol's width in modules, the quiet zones included.
    int modules() const { return width_ + 2 * kQuietZoneModules; }
    // The widest module, within the bounds above, with which the symbol and
    // its quiet zones fit in `widthMm`; nothing when even the narrowest is
    // too wide.
    std::optional<double> moduleFor(double widthMm) const;
    // Whether the symbol and its text fit in `area` (`unitsPerMm` units to
    // the millimetre).
    bool fits(const QRectF& area, double unitsPerMm) const;
    // Draws the symbol at the top of `area`, its quiet zones inside the area,
    // at its left edge or centred as `alignment` says, and the text centred
    // under the bars. Draws nothing and says false when it does not fit.
    bool draw(QPainter& painter, const QRectF& area, double unitsPerMm, Qt::Alignment alignment) const;

private:
    struct Bar {
        int start;  // modules from the symbol's first bar
        int width;  // modules
    };
    QString text_;
    std::vector<Bar> bars_;
    int width_ = 0;
};

}  // namespace barcode
