#include "printing/QtPrintService.h"

#include "platform/CupsQueue.h"
#include "platform/PdfFontMend.h"
#include "platform/TestMarks.h"
#include "printing/FontFaces.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtGlobal>


namespace {

QPrinter::PrinterMode printerMode(PrintResolution resolution)
{
    switch (resolution) {
    case PrintResolution::Screen:
        return QPrinter::ScreenResolution;
    case PrintResolution::Printer:
        return QPrinter::PrinterResolution;
    case PrintResolution::High:
        break;
    }
    return QPrinter::HighResolution;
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

// The print dialog sets the page to the chosen printer's default paper
// whether or not anyone looked at it, so a page still of that size after the
// dialog is the printer's default, not a choice: the job's own page goes back
// in. A size picked in the dialog's options stands.
void keepJobPage(QPrinter& printer, const QPageSize& jobPage)
{
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return;
    const QPageSize printerDefault = QPrinterInfo::printerInfo(printer.printerName()).defaultPageSize();
    if (printer.pageLayout().pageSize().isEquivalentTo(printerDefault))
        printer.setPageSize(jobPage);
}

}  // namespace

QtPrintService::QtPrintService() = default;
QtPrintService::~QtPrintService() { endJob(); }

void QtPrintService::setPdfOutput(const QString& path) { pdfOutput_ = path; }

// Whatever the target, the page is drawn into a private PDF with its fonts
// embedded, mended (platform/PdfFontMend.h) and then written to the file or
// handed to the queue as one job: Qt's own CUPS engine submits its PDF with
// no way to mend it first and says nothing of what became of the job.
bool QtPrintService::startJob(const JobOptions& options)
{
    endJob();
    printer_ = std::make_unique<QPrinter>(printerMode(options.resolution));
    printer_->setPageSize(pageSizeOf(options.paper));
    printer_->setPageOrientation(options.orientation == PageOrientation::Landscape
                                     ? QPageLayout::Landscape
                                     : QPageLayout::Portrait);
    printer_->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                             QPageLayout::Millimeter);
    printer_->setCopyCount(std::max(1, options.copies));
    printer_->setDocName(textcodec::fromText(options.documentName));

    delivery_ = Delivery{};
    if (!draftOutput_.isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(draftOutput_);
        printer_->setFontEmbeddingEnabled(true);
        if (!painter_.begin(printer_.get())) {
            refused_ = QStringLiteral(u"无法写入 %1").arg(draftOutput_);
            printer_.reset();
            return false;
        }
        fontChanged_ = true;
        return true;
    }
    if (!pdfOutput_.isEmpty()) {
        delivery_.path = pdfOutput_;
    } else if (options.target == PrintTarget::AskInDialog) {
        QPrintDialog dialog(printer_.get(), dialogParent_);
        // One page, printed as laid out: nothing to choose but the printer.
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        if (dialog.exec() != QDialog::Accepted) {
            printer_.reset();
            return false;
        }
        keepJobPage(*printer_, pageSizeOf(options.paper));
        if (printer_->outputFormat() == QPrinter::PdfFormat)
            delivery_.path = printer_->outputFileName();
        else
            delivery_ = queueDelivery(*printer_);
    } else {
        delivery_.toQueue = true;
        delivery_.copies = printer_->copyCount();
        delivery_.media = printer_->pageLayout().pageSize().key();
    }
    if (delivery_.toQueue) {
        const cupsqueue::QueueStatus queue = cupsqueue::queueStatus(delivery_.queue);
        if (!queue.takesJobs()) {
            refused_ = queue.refusal();
            printer_.reset();
            return false;
        }
    }

    QString error;
    draft_.emplace(QDir::temp().filePath(QStringLiteral("admission-ticket.pdf")));
    if (!draft_->open(&error)) {
        refused_ = error;
        draft_.reset();
        printer_.reset();
        return false;
    }
    draft_->handOver();
    const QPageLayout layout = printer_->pageLayout();
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(draft_->hiddenPath());
    printer_->setPageLayout(layout);
    printer_->setCopyCount(1);
    printer_->setFontEmbeddingEnabled(true);
    if (!painter_.begin(printer_.get())) {
        refused_ = QStringLiteral(u"无法开始打印");
        draft_.reset();
        printer_.reset();
        return false;
    }
    fontChanged_ = true;
    return true;
}

QtPrintService::Delivery QtPrintService::queueDelivery(const QPrinter& chosen)
{
    Delivery delivery;
    delivery.toQueue = true;
    delivery.queue = chosen.printerName();
    delivery.copies = std::max(1, chosen.copyCount());
    // The dialog's paper, by the name CUPS knows it under ("A4", "Letter").
    delivery.media = chosen.pageLayout().pageSize().key();
    switch (chosen.duplex()) {
    case QPrinter::DuplexNone:
        delivery.sides = QStringLiteral("one-sided");
        break;
    case QPrinter::DuplexLongSide:
        delivery.sides = QStringLiteral("two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        delivery.sides = QStringLiteral("two-sided-short-edge");
        break;
    case QPrinter::DuplexAuto:
        delivery.sides = chosen.pageLayout().orientation() == QPageLayout::Landscape
                             ? QStringLiteral("two-sided-short-edge")
                             : QStringLiteral("two-sided-long-edge");
        break;
    }
    return delivery;
}

// A font row sets size and face one after the other; the font is made once,
// when the next line is written.
void QtPrintService::setFontSize(int size)
{
    fontSize_ = size;
    fontChanged_ = true;
}

void QtPrintService::setFontName(TextView face)
{
    fontFace_ = Text(face);
    fontChanged_ = true;
}

void QtPrintService::applyFont()
{
    fontChanged_ = false;
    const double em = toDevice(2.0 * fontSize_, printer_->resolution());
    painter_.setFont(fontfaces::ticketFont(fontFace_, qRound(em)));
    ascent_ = QFontMetricsF(painter_.font(), printer_.get()).ascent();
}

void QtPrintService::writeAt(int x, int y, TextView text)
{
    if (!painter_.isActive())
        return;
    if (fontChanged_)
        applyFont();
    const int dpi = printer_->resolution();
    const QPointF origin(toDevice(x, dpi), toDevice(y, dpi) + ascent_);
    painter_.drawText(origin, textcodec::fromText(text));
}

bool QtPrintService::newPage()
{
    if (!painter_.isActive() || !printer_->newPage())
        return false;
    testmarks::reach(testmarks::Mark::Progress);  // the page before is written out
    return true;
}

void QtPrintService::paintInPageUnits(const std::function<void(QPainter&)>& paint)
{
    if (!painter_.isActive())
        return;
    const double scale = toDevice(1.0, printer_->resolution());
    painter_.save();
    painter_.scale(scale, scale);
    paint(painter_);
    painter_.restore();
}

PrintService::Outcome QtPrintService::endJob()
{
    Outcome outcome;
    if (!refused_.isEmpty()) {
        outcome = {true, textcodec::toText(refused_)};
        refused_.clear();
    }
    if (painter_.isActive()) {
        const bool ended = painter_.end();
        const QString failure = !ended         ? QStringLiteral(u"页面没能写完")
                                : draft_ ? deliver()
                                         : QString();
        if (!failure.isEmpty())
            outcome = {true, textcodec::toText(failure)};
    }
    draft_.reset();
    printer_.reset();
    return outcome;
}

QString QtPrintService::deliver()
{
    QString error;
    const QString draft = draft_->hiddenPath();
    if (!delivery_.toQueue) {
        // Written whole, readable by its owner only: it holds an ID number.
        return pdffontmend::mendPdfFile(draft, delivery_.path, &error) ? QString() : error;
    }
    if (!pdffontmend::mendPdfFile(draft, draft, &error))
        return error;
    cupsqueue::SubmitOptions options;
    options.copies = delivery_.copies;
    if (!delivery_.media.isEmpty())
        options.media = delivery_.media;
    options.sides = delivery_.sides;
    const cupsqueue::Submission job =
        cupsqueue::submitPdf(delivery_.queue, draft, printer_->docName(), options);
    if (job.ok())
        return {};
    // A paused queue takes the job and holds it: only a job not taken fails.
    return job.queue.takesJobs() ? job.error : job.queue.refusal();
}
