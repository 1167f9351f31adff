#pragma once

#include "cli/Arguments.h"
#include "platform/PrivateFile.h"

#include <QString>
#include <optional>

// Where a print of the command line goes: a PDF file (-o), or a print queue
// (--printer, alone for the default one).
struct PrintOutput {
    enum class Kind { Pdf, Queue };
    Kind kind = Kind::Pdf;
    QString path;   // Pdf
    QString queue;  // Queue: empty for the default queue

    // From -o and --printer; says what is wrong (exit code 2) when it is neither or both.
    static std::optional<PrintOutput> fromArguments(const Arguments& arguments, const QString& command);
};

// The PDF a print is drawn into: the hidden file of the -o path, published
// whole at the end, or a private temporary file sent to the queue as one job.
// Either way readable by its owner only, and gone if the work stops halfway.
class PrintDestination {
public:
    bool open(const PrintOutput& output, QString* error);
    QString pdfPath() const;
    // Publishes the PDF or submits it as one job named `title`.
    bool finish(const QString& title, QString* error);
    // " 到 /path/x.pdf", or "，作业 12 已送到打印机 X".
    QString describe() const { return described_; }

private:
    PrintOutput output_;
    std::optional<PrivateFile> file_;   // the -o file, under its hidden name until published
    std::optional<PrivateFile> draft_;  // the pages as drawn, before their fonts are mended
    QString described_;
};
