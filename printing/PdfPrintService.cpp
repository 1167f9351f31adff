/*
 * Draws positioned lines of text and caller-painted content into a PDF on a device the caller
 * keeps. A job runs from startJob, which creates the writer and begins the painter on it, through
 * writeAt, newPage and paintInPageUnits, to endJob. The resolution fixed at the start scales every
 * position until the end. The reason a job could not start waits in refused_ for the next endJob.
 */
#include "printing/PdfPrintService.h"

#include "platform/TestMarks.h"
#include "platform/TextCodec.h"
#include "printing/FontFaces.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QScreen>
#include <QtGlobal>

namespace {

// The dots per inch Qt's PDF engine draws a printer's job at.
int dotsPerInch(PrintResolution resolution)
{
    switch (resolution) {
    case PrintResolution::Screen:
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInchY());
        // With no primary screen there is no resolution to ask for, so a fixed one stands in.
        return 96;
    case PrintResolution::Printer:
        return 72;
    case PrintResolution::High:
        break;
    }
    return 1200;
}

QPageSize pageSizeOf(PaperSize paper)
{
    switch (paper) {
    case PaperSize::A4:
        break;
    case PaperSize::B5:
        return QPageSize(QPageSize::B5);
    case PaperSize::Letter:
        return QPageSize(QPageSize::Letter);
    case PaperSize::Legal:
        return QPageSize(QPageSize::Legal);
    case PaperSize::Executive:
        return QPageSize(QPageSize::Executive);
    }
    return QPageSize(QPageSize::A4);
}

}  // namespace

PdfPrintService::PdfPrintService() = default;
PdfPrintService::~PdfPrintService() { endJob(); }

QPageLayout PdfPrintService::pageOf(const JobOptions& options)
{
    // The margins set the origin and the room left: A4 upright keeps 210 - 2 * 20 = 170 mm across,
    // or 1700 page units.
    return QPageLayout(pageSizeOf(options.paper),
                       options.orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

bool PdfPrintService::startJob(const JobOptions& options) { return startJob(options, pageOf(options)); }

bool PdfPrintService::startJob(const JobOptions& options, const QPageLayout& page)
{
    // The painter has to leave the old writer before that is replaced. The outcome is dropped
    // here, so a caller who wants it calls endJob first.
    endJob();
    if (!output_) {
        refused_ = QStringLiteral(u"没有要写入的 PDF");
        return false;
    }
    writer_ = std::make_unique<QPdfWriter>(output_);
    dpi_ = dotsPerInch(options.resolution);
    // toDevice divides by the same dpi_, so both must agree: at 1200, 254 units become 1200 dots,
    // one inch.
    writer_->setResolution(dpi_);
    writer_->setPageLayout(page);
    writer_->setTitle(textcodec::fromText(options.documentName));
    if (!painter_.begin(writer_.get())) {
        refused_ = QStringLiteral(u"无法开始打印");
        writer_.reset();
        return false;
    }
    // A newly begun painter has a default font, so the remembered size and face must be applied
    // again.
    fontChanged_ = true;
    return true;
}

// A font row sets size and face one after the other; the font is made once,
// when the next line is written.
void PdfPrintService::setFontSize(int size)
{
    fontSize_ = size;
    fontChanged_ = true;
}

void PdfPrintService::setFontName(TextView face)
{
    fontFace_ = Text(face);
    fontChanged_ = true;
}

// Size 12 gives an em of 24 units, at 1200 dpi 113 pixels. The ascent is measured against the
// writer, since metrics depend on the device.
void PdfPrintService::applyFont()
{
    fontChanged_ = false;
    painter_.setFont(fontfaces::ticketFont(fontFace_, qRound(toDevice(2.0 * fontSize_))));
    ascent_ = QFontMetricsF(painter_.font(), writer_.get()).ascent();
}

void PdfPrintService::writeAt(int x, int y, TextView text)
{
    if (!painter_.isActive())
        return;
    if (fontChanged_)
        applyFont();
    // drawText places the baseline, while y is the line's top; the ascent bridges the two.
    painter_.drawText(QPointF(toDevice(x), toDevice(y) + ascent_), textcodec::fromText(text));
}

bool PdfPrintService::newPage()
{
    if (!painter_.isActive() || !writer_->newPage())
        return false;
    testmarks::reach(testmarks::Mark::Progress);  // the page before is written out
    return true;
}

void PdfPrintService::paintInPageUnits(const std::function<void(QPainter&)>& paint)
{
    if (!painter_.isActive())
        return;
    // writeAt converts its positions itself, so this scale must not outlast the callback.
    painter_.save();
    painter_.scale(toDevice(1.0), toDevice(1.0));
    paint(painter_);
    painter_.restore();
}

PrintService::Outcome PdfPrintService::endJob()
{
    Outcome outcome;
    if (!refused_.isEmpty()) {
        outcome = {true, textcodec::toText(refused_)};
        refused_.clear();
    }
    // The painter ends before its writer goes. With no job active this is skipped, which lets
    // startJob and the destructor call endJob freely.
    if (painter_.isActive() && !painter_.end())
        outcome = {true, gbk<u"页面没能写完">()};
    writer_.reset();
    return outcome;
}
