#include "app/QtPrintService.h"

#include "platform/TextCodec.h"
#include "printing/PdfFontMend.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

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

bool QtPrintService::startJob(const JobOptions& options)
{
    endJob();
    // The font step's module loads while the dialog is up.
    pdffontmend::preload();
    QPageLayout page = PdfPrintService::pageOf(options);
    PdfTarget target;
    if (!pdfOutput_.isEmpty()) {
        target.path = pdfOutput_;
    } else if (options.target == PrintTarget::AskInDialog) {
        auto printer = std::make_unique<QPrinter>(printerMode(options.resolution));
        printer->setPageLayout(page);
        printer->setCopyCount(std::max(1, options.copies));
        printer->setDocName(textcodec::fromText(options.documentName));
        auto dialog = std::make_unique<QPrintDialog>(printer.get(), dialogParent_);
        // One page, printed as laid out: nothing to choose but the printer.
        dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        if (dialog->exec() != QDialog::Accepted)
            return false;
        keepJobPage(*printer, page.pageSize());
        page = printer->pageLayout();
        if (printer->outputFormat() == QPrinter::PdfFormat)
            target.path = printer->outputFileName();
        else
            target = queueTarget(*printer);
        dialogPrinter_ = std::move(printer);
        dialog_ = std::move(dialog);
    } else {
        target.kind = PdfTarget::Kind::Queue;
        target.copies = std::max(1, options.copies);
        target.media = page.pageSize().key();
    }

    QString error;
    if (!delivery_.open(target, &error)) {
        refused_ = error;
        return false;
    }
    page_.setOutput(&delivery_.draft());
    if (!page_.startJob(options, page)) {
        refused_ = textcodec::fromText(page_.endJob().reason);
        delivery_.cancel();
        return false;
    }
    title_ = textcodec::fromText(options.documentName);
    started_ = true;
    return true;
}

PdfTarget QtPrintService::queueTarget(const QPrinter& chosen)
{
    PdfTarget target;
    target.kind = PdfTarget::Kind::Queue;
    target.queue = chosen.printerName();
    target.copies = std::max(1, chosen.copyCount());
    // The dialog's paper, by the name CUPS knows it under ("A4", "Letter").
    target.media = chosen.pageLayout().pageSize().key();
    switch (chosen.duplex()) {
    case QPrinter::DuplexNone:
        target.sides = QStringLiteral("one-sided");
        break;
    case QPrinter::DuplexLongSide:
        target.sides = QStringLiteral("two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        target.sides = QStringLiteral("two-sided-short-edge");
        break;
    case QPrinter::DuplexAuto:
        target.sides = chosen.pageLayout().orientation() == QPageLayout::Landscape
                           ? QStringLiteral("two-sided-short-edge")
                           : QStringLiteral("two-sided-long-edge");
        break;
    }
    return target;
}

// The job is out: the dialog and the printer it was shown for are torn down
// once the window's event loop is back, not while the user waits.
void QtPrintService::dismissDialog()
{
    if (!dialog_)
        return;
    QObject::connect(dialog_.get(), &QObject::destroyed, [printer = dialogPrinter_.release()] { delete printer; });
    dialog_.release()->deleteLater();
}

PrintService::Outcome QtPrintService::endJob()
{
    Outcome outcome;
    if (!refused_.isEmpty()) {
        outcome = {true, textcodec::toText(refused_)};
        refused_.clear();
    }
    if (!started_) {
        dismissDialog();
        return outcome;
    }
    started_ = false;
    outcome = page_.endJob();
    QString error;
    if (outcome.failed)
        delivery_.cancel();
    else if (!delivery_.finish(title_, &error))
        outcome = {true, textcodec::toText(error)};
    dismissDialog();
    return outcome;
}
