#pragma once

#include "services/PrintService.h"

#include <QPageLayout>
#include <QPainter>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class QPdfWriter;

// Draws the pages of a print job into a PDF through Qt's PDF writer, with
// its fonts embedded. The one drawing of every page the window prints and of
// every ticket a batch prints: where the PDF goes next is a PdfDelivery's work.
//
// Page units: positions are in 0.1 mm from the top-left corner of the page's
// printable area, and a font of size N has an em of 2N units (0.2 mm per size
// step). At that scale the ticket's widest line, 83 half-width "=" at size 20,
// spans 166 mm and its last line ends 208 mm down, so the whole ticket sits on
// A4 inside 20 mm margins, with title and headings centred over the rules.
class PdfPrintService final : public PrintService {
public:
    PdfPrintService();
    ~PdfPrintService() override;

    // Later jobs are drawn into this open device (a PdfDelivery's draft).
    void setOutput(QIODevice* device) { output_ = device; }

    bool startJob(const JobOptions& options) override;
    // A job on this page instead of the options' own (as a print dialog left it).
    bool startJob(const JobOptions& options, const QPageLayout& page);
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
    // The options' paper and orientation, inside the margins.
    static QPageLayout pageOf(const JobOptions& options);

private:
    double toDevice(double units) const { return units * dpi_ / 254.0; }
    void applyFont();

    QIODevice* output_ = nullptr;
    std::unique_ptr<QPdfWriter> writer_;
    QString refused_;  // why the last job could not start, said when it ends
    QPainter painter_;
    int dpi_ = 1200;
    int fontSize_ = 12;
    Text fontFace_;
    bool fontChanged_ = true;
    double ascent_ = 0;  // of the current font, so a line starts at its top
};
