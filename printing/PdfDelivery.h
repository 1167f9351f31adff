#pragma once

#include "platform/PrivateFile.h"
#include "printing/CupsQueue.h"

#include <QString>

#include <optional>

class QIODevice;

// Where a drawn PDF goes: a file, or a print queue as one job.
struct PdfTarget {
    enum class Kind { File, Queue };
    Kind kind = Kind::File;
    QString path;   // File
    QString queue;  // Queue: empty for the default queue

    // Passed to the queue with the job, as the print dialog or the command
    // line chose them.
    int copies = 1;
    QString media;  // the paper by a name CUPS knows ("A4", "iso_a4_210x297mm"); empty: A4
    QString sides;  // "one-sided", "two-sided-long-edge", ...; empty: the queue's default
};

// One PDF from its drawing to where it goes, the same for the window and the
// command line: the pages are drawn into a private draft (beside the file,
// on the disk that is to take it; for a queue, in the user's own folder,
// platform/PrivateFolder.h: never the shared temporary folder); the font step
// (printing/PdfFontMend.h) writes the mended PDF beside its end; both are
// checked whole (a PDF engine that ran out of disk says nothing, and a whole
// PDF ends in %%EOF); then the file is published whole, or the mended copy
// is submitted to the queue as one job. Every file is readable by its owner
// only (a ticket holds an ID number), and gone if the work stops halfway
// (after a kill, with the next delivery to the same file or to a queue).
class PdfDelivery {
public:
    PdfDelivery();
    ~PdfDelivery();
    PdfDelivery(const PdfDelivery&) = delete;
    PdfDelivery& operator=(const PdfDelivery&) = delete;

    // Says now what would refuse the PDF at the end, before anything is
    // drawn: a queue that takes no job, a folder that cannot take the file.
    // Then makes the draft. False with `error` said.
    bool open(const PdfTarget& target, QString* error);

    // The open draft, for a QPdfWriter to draw into. Its writes are not
    // checked as they happen: finish() says the first one that failed.
    QIODevice& draft();
    QString draftPath() const;

    // Mends, checks and publishes the file, or submits the job named
    // `title`. False with `error` said: which file could not be written and
    // the system's reason, or the queue's words.
    bool finish(const QString& title, QString* error);

    // Drops the draft and the unpublished file: the pages will not be finished.
    void cancel();

    const PdfTarget& target() const { return target_; }
    // The queue as it stood when it was asked (open) or offered the job (finish).
    const cupsqueue::QueueStatus& queue() const { return queue_; }
    // finish() offered the job to the queue (whether or not it was taken).
    bool offered() const { return offered_; }
    // The scheduler's number of the job finish() submitted.
    int jobId() const { return jobId_; }

private:
    bool mendInto(PrivateFile& out, QString* error);

    PdfTarget target_;
    std::optional<PrivateFile> draft_;   // the pages as drawn: beside the file, or with the job's copy
    std::optional<PrivateFile> mended_;  // the file under its hidden name, or the job's copy
    cupsqueue::QueueStatus queue_;
    bool offered_ = false;
    int jobId_ = 0;
};
