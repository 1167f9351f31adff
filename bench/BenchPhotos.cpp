/*
 * Draws a synthetic portrait for each candidate number, encodes it as PNG or JPEG and fills a
 * folder with the results, one file per number. ensurePhotos works in a side folder and hands it
 * to writePhotos, whose threads share an atomic counter and a failure flag; each number goes
 * through encoded, which calls portrait. Picture, format and orientation follow from the number
 * alone, so the order in which threads finish does not matter. File names take the ID number from
 * benchsheets::row, which ties the photos to the rows of the benchmark sheets.
 */
#include "BenchPhotos.h"

#include "BenchSheets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace benchphotos {
namespace {

constexpr int kAuthorityQuality = 90;
constexpr long long kPngEvery = 10;
constexpr long long kSidewaysEvery = 7;

// A cheap generator per photo, so the noise differs from photo to photo and
// the files are the same on every machine.
struct XorShift {
    // Must start non-zero: shifts and XORs of zero give zero, so next() would return 0 forever.
    // portrait forces the lowest bit of its seed to 1 for this reason.
    quint32 state;
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// A head and shoulders on a graded backdrop, with fine stripes on the
// clothes and noise over everything.
QImage portrait(long long number)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    XorShift random{static_cast<quint32>(number * 2654435761u) | 1u};
    const int hue = static_cast<int>(number * 37 % 360);
    QPainter painter(&image);
    QLinearGradient backdrop(0, 0, 0, kHeight);
    backdrop.setColorAt(0, QColor::fromHsv(hue, 60, 235));
    backdrop.setColorAt(1, QColor::fromHsv(hue, 90, 170));
    painter.fillRect(image.rect(), backdrop);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 90));
    painter.drawEllipse(QRectF(60, 820, 780, 700));
    painter.setPen(QPen(QColor::fromHsv((hue + 200) % 360, 80, 140), 3));
    for (int x = 80; x < 820; x += 9)
        painter.drawLine(QPointF(x, 860), QPointF(x + 40, 1200));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(224, 186, 160));
    painter.drawEllipse(QRectF(270, 260, 360, 470));
    painter.setBrush(QColor(40, 30, 25));
    // Qt counts arc angles in sixteenths of a degree, so this chord is the upper half of the
    // ellipse.
    painter.drawChord(QRectF(250, 220, 400, 330), 0, 180 * 16);
    painter.drawEllipse(QRectF(355, 450, 40, 24));
    painter.drawEllipse(QRectF(505, 450, 40, 24));
    painter.setBrush(QColor(170, 90, 90));
    painter.drawEllipse(QRectF(410, 620, 80, 26));
    painter.end();
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // Ranges from -8 to 8. One value is added to all three channels, so the grain changes
            // brightness and hardly the hue; the clamp keeps a channel of 250 plus 8 at 255
            // instead of spilling into its neighbour.
            const int noise = static_cast<int>(random.next() % 17) - 8;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + noise, 0, 255), std::clamp(qGreen(pixel) + noise, 0, 255),
                           std::clamp(qBlue(pixel) + noise, 0, 255));
        }
    }
    return image;
}

// An APP1 Exif segment holding only the orientation tag (big-endian TIFF).
QByteArray exifOrientation(int orientation)
{
    // The length 34 counts its own two bytes plus 6 for the Exif header, 8 for the TIFF header, 2
    // for the entry count, 12 for the entry and 4 for the next-IFD offset. Adding an entry means
    // changing both the length and the count.
    const char segment[] = {
        '\xFF', '\xE1', 0, 34,                  // APP1, length of what follows the marker
        'E', 'x', 'i', 'f', 0, 0,               //
        'M', 'M', 0, 42, 0, 0, 0, 8,            // TIFF header, first IFD at 8
        0, 1,                                   // one entry
        1, 0x12, 0, 3, 0, 0, 0, 1,              // Orientation, SHORT, one value
        0, static_cast<char>(orientation), 0, 0,
        0, 0, 0, 0,                             // no next IFD
    };
    return QByteArray(segment, sizeof segment);
}

// Returns the complete file contents, or an empty array when the encoder fails, which writePhotos
// treats as an error. The PNG test comes first, so number 70, a multiple of both 10 and 7, is an
// upright PNG without a tag.
QByteArray encoded(long long number)
{
    const QImage upright = portrait(number);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (number % kPngEvery == 0) {
        QImageWriter writer(&buffer, "png");
        return writer.write(upright) ? bytes : QByteArray();
    }
    // Orientation 6: turn the stored picture 90° clockwise to see it upright;
    // 8: counter-clockwise.
    const bool sideways = number % kSidewaysEvery == 0;
    // Sideways photos alternate: 7 / 7 = 1 is odd and gives 6, 14 / 7 = 2 is even and gives 8. The
    // stored picture is turned the opposite way to what the tag asks of a reader, so applying the
    // tag restores the portrait.
    const int orientation = number / kSidewaysEvery % 2 ? 6 : 8;
    const QImage stored = sideways ? upright.transformed(QTransform().rotate(orientation == 6 ? -90 : 90))
                                   : upright;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kAuthorityQuality);
    if (!writer.write(stored))
        return {};
    if (sideways)
        bytes.insert(2, exifOrientation(orientation));  // right after the start-of-image marker
    return bytes;
}

bool writePhotos(const QString& folder, long long candidates)
{
    std::atomic<long long> next{1};
    std::atomic<bool> ok{true};
    auto work = [&] {
        // The post-increment claims each number for exactly one thread. A failure in one thread
        // clears ok, and the others stop before taking another number.
        for (long long number; ok && (number = next++) <= candidates;) {
            const QByteArray bytes = encoded(number);
            QFile file(QDir(folder).absoluteFilePath(
                benchsheets::row(number)[1] + (number % kPngEvery == 0 ? QStringLiteral(".png") : QStringLiteral(".jpg"))));
            if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                ok = false;
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the count is unknown, and at least one worker is
    // needed.
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    return ok;
}

}  // namespace

// An existing folder is accepted as it is, without comparing its contents with candidates; a new
// count or a changed drawing takes effect only once the old folder is gone. Leftovers of an
// interrupted run are cleared first, so the renamed folder holds files from a single run.
bool ensurePhotos(const QString& folder, long long candidates)
{
    if (QFileInfo::exists(folder))
        return true;
    const QString partial = folder + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial) || !writePhotos(partial, candidates)) {
        QDir(partial).removeRecursively();
        return false;
    }
    return QDir().rename(partial, folder);
}

}  // namespace benchphotos
