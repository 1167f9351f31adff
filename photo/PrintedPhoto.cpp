#include "photo/PrintedPhoto.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <vector>

#include <png.h>

namespace photo {

namespace {

// QImageReader's own ceiling on what one image may allocate, in MiB: the
// largest photo accepted, four bytes a pixel, and a little over.
constexpr int kAllocationLimitMiB = static_cast<int>(kMostPixels * 4 / (1024 * 1024)) + 8;

QString megabytes(qint64 bytes) { return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1); }

// The part of the picture that is the 3:4 portrait frame, centred; the whole
// picture when it is within the tolerance of that already.
QRect portraitFrame(QSize size)
{
    // The tolerance is relative to 283/378: a 300 × 400 picture gives 0.750 against 0.749 and is
    // kept whole.
    const double ratio = static_cast<double>(size.width()) / size.height();
    const double wanted = static_cast<double>(kStoredWidth) / kStoredHeight;
    if (std::abs(ratio / wanted - 1.0) <= kFrameTolerance)
        return QRect(QPoint(0, 0), size);
    // Too wide, so the sides go: 1000 × 1000 keeps 750 columns starting at x = 125.
    if (ratio > wanted) {
        const int width = std::max(1, static_cast<int>(std::lround(size.height() * 3.0 / 4.0)));
        return QRect((size.width() - width) / 2, 0, width, size.height());
    }
    // Too tall, so top and bottom go: 600 × 1000 keeps 800 rows starting at y = 100.
    const int height = std::max(1, static_cast<int>(std::lround(size.width() * 4.0 / 3.0)));
    return QRect(0, (size.height() - height) / 2, size.width(), height);
}

// Print size, or smaller to fit it; never larger than the picture is.
QSize storedSize(QSize size)
{
    if (size.width() >= kStoredWidth && size.height() >= kStoredHeight)
        return {kStoredWidth, kStoredHeight};
    if (size.width() <= kStoredWidth && size.height() <= kStoredHeight)
        return size;
    // One side is over the print size and the other under it: 290 × 370 becomes 283 × 361, keeping
    // its proportions.
    return size.scaled(kStoredWidth, kStoredHeight, Qt::KeepAspectRatio);
}

// Transparent parts as they look on paper: white.
QImage onWhite(const QImage& image)
{
    // Premultiplied colours already carry their alpha, so adding the uncovered share of white
    // completes the blend. Half-transparent red (128, 0, 0, alpha 128) becomes (255, 127, 127). No
    // channel exceeds its alpha, so the sum stays within 255.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            const int uncovered = 255 - qAlpha(pixel);
            line[x] = qRgb(qRed(pixel) + uncovered, qGreen(pixel) + uncovered, qBlue(pixel) + uncovered);
        }
    }
    return result.convertToFormat(QImage::Format_RGB32);
}

QImage printable(const QImage& image)
{
    // Alpha has to be dealt with first: the conversions below would drop it without putting white
    // behind the picture.
    if (image.hasAlphaChannel())
        return onWhite(image);
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return image;
    case QImage::Format_Grayscale16:
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

QString notAnImage()
{
    return QStringLiteral(u"不是能读出的图片（文件已损坏，或并不是照片）；请向考试机构重新索取这张照片");
}

// Qt's PNG reader leaves libpng's own error handler in place, which prints
// "libpng error: ..." to standard error, in the middle of what we say, for a
// damaged file. libpng's simplified reader keeps its complaints to itself, so
// a PNG is decoded with it, once, after its size was checked from the header;
// null when it does not read whole.
// The size a PNG's header gives; invalid when it cannot be read.
QSize pngSize(const QByteArray& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), static_cast<size_t>(bytes.size())))
        return {};
    const QSize size(static_cast<int>(image.width), static_cast<int>(image.height));
    png_image_free(&image);
    return size;
}

QImage decodedPng(const QByteArray& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), static_cast<size_t>(bytes.size())))
        return {};
    image.format = PNG_FORMAT_RGBA;
    QImage decoded(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
    if (decoded.isNull()) {
        png_image_free(&image);
        return {};
    }
    const bool whole = png_image_finish_read(&image, nullptr, decoded.bits(),
                                             static_cast<png_int_32>(decoded.bytesPerLine()), nullptr) != 0;
    png_image_free(&image);
    return whole ? decoded : QImage();
}

}  // namespace

QString sizeRefusal(qint64 bytes)
{
    if (bytes <= kMostBytes)
        return {};
    // Just over the limit, both would read "20.0 MB": the bytes say which is more.
    const bool shownAlike = megabytes(bytes) == megabytes(kMostBytes);
    return QStringLiteral(u"文件有 %1，超过照片的上限 %2；请把照片缩小后再导入（证件照通常不到 1 MB）")
        .arg(shownAlike ? QStringLiteral(u"%1 字节").arg(bytes) : megabytes(bytes) + QStringLiteral(" MB"),
             shownAlike ? QStringLiteral(u"%1 字节（%2 MB）").arg(kMostBytes).arg(megabytes(kMostBytes))
                        : megabytes(kMostBytes) + QStringLiteral(" MB"));
}

QString zipEntryLiesRefusal(qint64 listed)
{
    return QStringLiteral(u"zip 的目录说这个文件有 %1 字节，解压出来却超过照片的上限 %2 MB：zip 文件已损坏，"
                          u"或是有意做成这样的；请向考试机构重新索取照片")
        .arg(listed)
        .arg(megabytes(kMostBytes));
}

PrintedPhoto printedPhoto(const QByteArray& fileBytes)
{
    PrintedPhoto result;
    result.refusal = sizeRefusal(fileBytes.size());
    if (result.refused())
        return result;

    QBuffer buffer;
    buffer.setData(fileBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMiB);
    const QByteArray format = reader.format();
    if (format.isEmpty() || !reader.canRead()) {
        result.refusal = notAnImage();
        return result;
    }
    if (format != "jpeg" && format != "png") {
        result.refusal = QStringLiteral(u"是 %1 图片，不是 JPEG 或 PNG；请转存为 JPEG 后再导入")
                             .arg(QString::fromLatin1(format).toUpper());
        return result;
    }
    // The header alone tells the size: a bomb is refused before it inflates.
    const QSize header = format == "png" ? pngSize(fileBytes) : reader.size();
    if (!header.isValid()) {
        result.refusal = notAnImage();
        return result;
    }
    if (static_cast<qint64>(header.width()) * header.height() > kMostPixels) {
        result.refusal = QStringLiteral(u"图片为 %1 × %2 像素，超过照片的上限 %3 万像素；请把照片缩小后再导入")
                             .arg(header.width())
                             .arg(header.height())
                             .arg(kMostPixels / 10'000);
        return result;
    }
    const QImage decoded = format == "png" ? decodedPng(fileBytes) : reader.read();
    if (decoded.isNull()) {
        result.refusal = notAnImage();
        return result;
    }

    const QRect frame = portraitFrame(decoded.size());
    if (frame.size() != decoded.size())
        result.warnings << QStringLiteral(u"照片为 %1 × %2 像素，不是 3:4 竖幅，已居中裁成 %3 × %4；请查看裁后头像是否完整")
                               .arg(decoded.width())
                               .arg(decoded.height())
                               .arg(frame.width())
                               .arg(frame.height());
    if (frame.width() < kSharpWidth || frame.height() < kSharpHeight)
        result.warnings << QStringLiteral(u"照片只有 %1 × %2 像素，印成 %3 × %4 mm 不到 200 dpi，会模糊；"
                                          u"请索取更清晰的照片（至少 %5 × %6，最好 %7 × %8 像素）")
                               .arg(frame.width())
                               .arg(frame.height())
                               .arg(kPrintedWidthMm)
                               .arg(kPrintedHeightMm)
                               .arg(kSharpWidth)
                               .arg(kSharpHeight)
                               .arg(kStoredWidth)
                               .arg(kStoredHeight);

    const QSize size = storedSize(frame.size());
    QImage framed = frame.size() == decoded.size() ? decoded : decoded.copy(frame);
    if (size != framed.size())
        framed = framed.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage stored = printable(framed);

    QBuffer output(&result.jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.setOptimizedWrite(true);
    if (!writer.write(stored)) {
        result.refusal = QStringLiteral(u"无法把照片存为 JPEG（内存不足？）");
        result.jpeg.clear();
        return result;
    }
    result.width = stored.width();
    result.height = stored.height();
    return result;
}

}  // namespace photo
