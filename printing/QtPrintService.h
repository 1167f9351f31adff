#pragma once

#include "platform/PrintService.h"
#include "platform/PrivateFile.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;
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
    // Later jobs are drawn straight into this PDF and left as drawn, for a
    // caller that mends and delivers it itself (a batch).
    void setDraftOutput(const QString& path) { draftOutput_ = path; }
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    bool startJob(const JobOptions& options) override;
    void setFontSize(int size) override;
    void setFontName(TextView face) override;
    void writeAt(int x, int y, TextView text) override;
    Outcome endJob() override;
    // A batch's next page, in the same job.
    bool newPage();
    // Draws what a page adds to its steps (a photo) with the job's painter,
    // in page units.
    void paintInPageUnits(const std::function<void(QPainter&)>& paint);

    static constexpr double kMarginMm = 20.0;

private:
    double toDevice(double units, int dpi) const { return units * dpi / 254.0; }
    void applyFont();

    // Where a drawn job goes: a PDF file, or a queue ("" the default one).
    struct Delivery {
        bool toQueue = false;
        QString path;
        QString queue;
        int copies = 1;
        QString media;
        QString sides;
    };
    static Delivery queueDelivery(const QPrinter& chosen);
    QString deliver();  // empty when delivered, else why not

    QString pdfOutput_;
    QString draftOutput_;
    QWidget* dialogParent_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    std::optional<PrivateFile> draft_;  // the page as drawn, before it is mended
    Delivery delivery_;
    QString refused_;  // why the last job could not start, said when it ends
    QPainter painter_;
    int fontSize_ = 12;
    Text fontFace_;
    bool fontChanged_ = true;
    double ascent_ = 0;  // of the current font, so a line starts at its top
};
