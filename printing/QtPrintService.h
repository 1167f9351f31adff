#pragma once

#include "platform/PrintService.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <memory>

class QPrinter;
namespace cupsqueue {
class JobWatch;
}
class QWidget;

// Prints through Qt on a system printer chosen in the standard print dialog,
// or into a PDF file when one is given (then no dialog is shown).
//
// Page units: positions are in 0.1 mm from the top-left corner of the page's
// printable area, and a font of size N has an em of 2N units (0.2 mm per size
// step). At that scale the ticket's widest line, 83 half-width "=" at size 20,
// spans 166 mm and its last line ends 208 mm down, so the whole ticket sits on
// A4 inside 20 mm margins, with title and headings centred over the rules.
class QtPrintService final : public PrintService {
public:
    QtPrintService();
    ~QtPrintService() override;

    // Later jobs go to this PDF file instead of a printer.
    void setPdfOutput(const QString& path);
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    bool startJob(const JobOptions& options) override;
    void setFontSize(int size) override;
    void setFontName(TextView face) override;
    void writeAt(int x, int y, TextView text) override;
    Outcome endJob() override;
    // A batch's next page, in the same job.
    bool newPage();

    static constexpr double kMarginMm = 20.0;

private:
    double toDevice(double units, int dpi) const { return units * dpi / 254.0; }
    void applyFont();
    QString jobFailure() const;

    QString pdfOutput_;
    QWidget* dialogParent_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<cupsqueue::JobWatch> watch_;
    QString refused_;  // why the last job could not start, said when it ends
    QPainter painter_;
    int fontSize_ = 12;
    Text fontFace_;
    bool fontChanged_ = true;
    double ascent_ = 0;  // of the current font, so a line starts at its top
    double emboldening_ = 0;  // pen width that makes a bold face without a bold font bold
};
