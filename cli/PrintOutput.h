#pragma once

#include "cli/Arguments.h"
#include "printing/PdfDelivery.h"
#include "venue/Selection.h"

#include <QString>
#include <optional>

class QIODevice;

// Where a print of the command line goes: a PDF file (-o), or a print queue
// (--printer, alone for the default one), as one job of one copy on A4.
struct PrintOutput : PdfTarget {
    // From -o and --printer; says what is wrong (exit code 2) when it is
    // neither or both, or when the file is one the print reads (`reads`:
    // the register, its backups, the --ids file).
    static std::optional<PrintOutput> fromArguments(const Arguments& arguments, const QString& command,
                                                    const SelectionRequest& reads);
};

// The PDF a print is drawn into, delivered to the -o file or the queue
// (printing/PdfDelivery.h): published whole at the end, or sent as one job.
// Either way readable by its owner only, and gone if the work stops halfway.
class PrintDestination {
public:
    bool open(const PrintOutput& output, QString* error);
    // The open draft, for a QPdfWriter to draw into, and its path.
    QIODevice& draft() { return delivery_.draft(); }
    QString pdfPath() const { return delivery_.draftPath(); }
    // Publishes the PDF or submits it as one job named `title`.
    bool finish(const QString& title, QString* error);
    // " 到 /path/x.pdf", or "，作业 12 已送到打印机 X".
    QString describe() const { return described_; }

private:
    PrintOutput output_;
    PdfDelivery delivery_;
    QString described_;
};
