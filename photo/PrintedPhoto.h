#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A candidate's photo made ready for print from the file an exam authority
// sent: read as a person sees it (upright, CMYK and greyscale as well as RGB,
// transparency on white), in the 3:4 portrait frame, at most the pixels the
// printed size takes at 300 dpi, as JPEG.
namespace photo {

// The printed photo: 24 × 32 mm on the ticket, the size every print takes
// its photo's shape from.
inline constexpr double kPrintedWidthMm = 24.0;
inline constexpr double kPrintedHeightMm = 32.0;
// The pixels `millimetres` take at `dpi`, rounded.
constexpr int pixelsAt(double millimetres, int dpi) { return static_cast<int>(millimetres / 25.4 * dpi + 0.5); }
// At 300 dpi: 283 × 378.
inline constexpr int kStoredWidth = pixelsAt(kPrintedWidthMm, 300);
inline constexpr int kStoredHeight = pixelsAt(kPrintedHeightMm, 300);
// Under 200 dpi (189 × 252) a face prints visibly soft.
inline constexpr int kSharpWidth = pixelsAt(kPrintedWidthMm, 200);
inline constexpr int kSharpHeight = pixelsAt(kPrintedHeightMm, 200);
// The registers already written hold photos of this size, and the photos
// command's help names it.
static_assert(kStoredWidth == 283 && kStoredHeight == 378 && kSharpWidth == 189 && kSharpHeight == 252);
// A frame within this much of 3:4 is kept whole.
inline constexpr double kFrameTolerance = 0.05;

// Past these a file is a decompression bomb or no passport photo; either way
// it is refused before its pixels are decoded.
inline constexpr qint64 kMostBytes = 20'000'000;
inline constexpr qint64 kMostPixels = 50'000'000;

// Qt's PDF engine writes every image it draws as a JPEG of this quality:
// stored at the same, a photo keeps its size and look through a print.
inline constexpr int kJpegQuality = 94;

struct PrintedPhoto {
    bool refused() const { return !refusal.isEmpty(); }

    QString refusal;      // what is wrong and what to do; empty when made
    QStringList warnings;  // made, but the user should look at it
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

// Makes the printed photo from a file's bytes.
PrintedPhoto printedPhoto(const QByteArray& fileBytes);

// The refusal for a file of `bytes` bytes, said before it is read; empty when
// its size is acceptable.
QString sizeRefusal(qint64 bytes);

// The refusal for a zip entry whose directory says `listed` bytes (within
// the limit) and which inflates to more than the limit.
QString zipEntryLiesRefusal(qint64 listed);

}  // namespace photo
