#include "printing/QtPrintService.h"

#include "platform/CupsQueue.h"
#include "printing/FontFaces.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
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

QString refusal(const cupsqueue::QueueStatus& queue)
{
    if (!queue.reachable)
        return QStringLiteral(u"打印系统没有响应（%1）").arg(queue.reason);
    if (!queue.exists)
        return QStringLiteral(u"没有名为 %1 的打印机").arg(queue.name);
    if (!queue.accepting)
        return queue.reason.isEmpty()
                   ? QStringLiteral(u"打印机 %1 不接受新作业").arg(queue.name)
                   : QStringLiteral(u"打印机 %1 不接受新作业（%2）").arg(queue.name, queue.reason);
    return QStringLiteral(u"打印机 %1 没有收下这份作业").arg(queue.name);
}

}  // namespace

QtPrintService::QtPrintService() = default;
QtPrintService::~QtPrintService() { endJob(); }

void QtPrintService::setPdfOutput(const QString& path) { pdfOutput_ = path; }

bool QtPrintService::startJob(const JobOptions& options)
{
    endJob();
    printer_ = std::make_unique<QPrinter>(printerMode(options.resolution));
    if (!pdfOutput_.isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdfOutput_);
    }
    printer_->setPageSize(pageSizeOf(options.paper));
    printer_->setPageOrientation(options.orientation == PageOrientation::Landscape
                                     ? QPageLayout::Landscape
                                     : QPageLayout::Portrait);
    printer_->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                             QPageLayout::Millimeter);
    printer_->setCopyCount(std::max(1, options.copies));
    printer_->setDocName(textcodec::fromText(options.documentName));
    // Glyphs go out as outlines, with the text beneath them. With fonts
    // embedded as such, a CUPS queue that turns the page into PostScript
    // through pdftocairo splits each face into two fonts of one name, and
    // Ghostscript behind a PDF queue then loses the text of one of them: the
    // ticket printed to such a queue could no longer be searched or read back.
    printer_->setFontEmbeddingEnabled(false);

    if (options.target == PrintTarget::AskInDialog && pdfOutput_.isEmpty()) {
        QPrintDialog dialog(printer_.get(), dialogParent_);
        // One page, printed as laid out: nothing to choose but the printer.
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        if (dialog.exec() != QDialog::Accepted) {
            printer_.reset();
            return false;
        }
        keepJobPage(*printer_, pageSizeOf(options.paper));
    }
    // Qt's CUPS engine hands the job over and says nothing of what became of
    // it: the queue is asked before, and the job looked for after.
    if (printer_->outputFormat() == QPrinter::NativeFormat) {
        const cupsqueue::QueueStatus queue = cupsqueue::queueStatus(printer_->printerName());
        if (!queue.takesJobs()) {
            refused_ = refusal(queue);
            printer_.reset();
            return false;
        }
        watch_ = std::make_unique<cupsqueue::JobWatch>(printer_->printerName());
    }
    if (!painter_.begin(printer_.get())) {
        refused_ = QStringLiteral(u"无法在打印机 %1 上开始打印").arg(printer_->printerName());
        watch_.reset();
        printer_.reset();
        return false;
    }
    fontChanged_ = true;
    return true;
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
    emboldening_ = fontfaces::needsEmboldening(fontFace_) ? em / 28.0 : 0.0;
}

void QtPrintService::writeAt(int x, int y, TextView text)
{
    if (!painter_.isActive())
        return;
    if (fontChanged_)
        applyFont();
    const int dpi = printer_->resolution();
    const QPointF origin(toDevice(x, dpi), toDevice(y, dpi) + ascent_);
    const QString line = textcodec::fromText(text);
    painter_.drawText(origin, line);
    // Outlines carry no synthetic bold, so a bold face without a bold font
    // file is thickened here, as the font engine would on screen.
    if (emboldening_ > 0) {
        QPainterPath outline;
        outline.addText(origin, painter_.font(), line);
        painter_.strokePath(outline, QPen(painter_.pen().color(), emboldening_, Qt::SolidLine,
                                          Qt::RoundCap, Qt::RoundJoin));
    }
}

bool QtPrintService::newPage()
{
    return painter_.isActive() && printer_->newPage();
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
        // A ticket saved through the dialog's "Print to File" holds an ID
        // number: readable by its owner only, whatever the umask.
        if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty())
            QFile::setPermissions(printer_->outputFileName(), QFile::ReadOwner | QFile::WriteOwner);
        QString failure = ended ? QString() : QStringLiteral(u"页面没能写完");
        if (ended && watch_)
            failure = jobFailure();
        if (!failure.isEmpty())
            outcome = {true, textcodec::toText(failure)};
    }
    watch_.reset();
    printer_.reset();
    return outcome;
}

QString QtPrintService::jobFailure() const
{
    const QString queueName = printer_->printerName();
    const std::optional<int> job = watch_->createdJob(printer_->docName());
    const cupsqueue::QueueStatus queue = cupsqueue::queueStatus(queueName);
    if (job == 0 || (!job && !queue.takesJobs()))
        return refusal(queue);
    if (job) {
        const cupsqueue::JobState state = cupsqueue::jobState(*job);
        if (state == cupsqueue::JobState::Aborted || state == cupsqueue::JobState::Canceled)
            return QStringLiteral(u"打印机 %1 中止了这份作业").arg(queueName);
    }
    // Taken: it prints, or waits in a paused queue until the queue goes on.
    return {};
}
