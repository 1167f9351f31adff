#pragma once

#include "printing/PdfDelivery.h"
#include "printing/PdfPrintService.h"
#include "services/PrintService.h"

#include <QString>

#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

// The window's printing: a system printer chosen in the standard print
// dialog, or a PDF file when one is given (then no dialog is shown). The
// dialog only chooses; the page is drawn by the printing layer's PDF service
// and goes to the file or the queue through its one delivery
// (printing/PdfDelivery.h), with the copies, paper and sides chosen in the
// dialog. Qt's own CUPS engine would submit its PDF with no way to mend it
// first and say nothing of what became of the job.
class QtPrintService final : public PrintService {
public:
    QtPrintService();
    ~QtPrintService() override;

    // Later jobs go to this PDF file instead of a printer.
    void setPdfOutput(const QString& path) { pdfOutput_ = path; }
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    bool startJob(const JobOptions& options) override;
    void setFontSize(int size) override { page_.setFontSize(size); }
    void setFontName(TextView face) override { page_.setFontName(face); }
    void writeAt(int x, int y, TextView text) override { page_.writeAt(x, y, text); }
    Outcome endJob() override;

private:
    static PdfTarget queueTarget(const QPrinter& chosen);
    void dismissDialog();

    QString pdfOutput_;
    QWidget* dialogParent_ = nullptr;
    PdfPrintService page_;
    PdfDelivery delivery_;
    bool started_ = false;  // a page is being drawn for delivery_
    QString title_;
    QString refused_;  // why the last job could not start, said when it ends
    // The dialog of the job being drawn and the printer it chose for, kept
    // until the job is delivered: the dialog's file-name box reads the chosen
    // folder on a thread of its own, and destroying the dialog waits for that
    // thread, which by then has long finished.
    std::unique_ptr<QPrinter> dialogPrinter_;
    std::unique_ptr<QPrintDialog> dialog_;
};
