#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the CUPS scheduler says about its queues and jobs, and one PDF
// submitted as one job. Every call opens its own connection to the scheduler
// libcups is configured for (CUPS_SERVER, client.conf), so a scheduler that
// was stopped or restarted since the last call is seen as it is now.
//
// Texts returned here are the scheduler's or the system's own words (a
// queue's state message is whatever its administrator typed with
// `cupsreject -r`), but for the one sentence that says a queue refused.
namespace cupsqueue {

struct QueueStatus {
    QString name;            // the queue asked about; for "" the default queue, if there is one
    bool reachable = false;  // the scheduler answered at all
    bool exists = false;     // it knows the queue
    bool accepting = false;  // it takes new jobs (printer-is-accepting-jobs)
    bool paused = false;     // stopped: new jobs wait in the queue, which is not a refusal
    // Why, as the scheduler puts it: the queue's state message (the reason
    // given to cupsreject or cupsdisable), else its state reasons other than
    // "none"; when the queue is missing or the scheduler silent, the error.
    QString reason;

    // A job submitted now would be taken (perhaps to wait in a paused queue).
    bool takesJobs() const { return reachable && exists && accepting; }

    // Why a job was not or would not be taken, for the user, in Chinese:
    // "打印机 X 不接受新作业（reason）" and the like.
    QString refusal() const;
};

// queue "" is the default queue: LPDEST, then PRINTER, then the user's
// lpoptions, then the scheduler's default.
QueueStatus queueStatus(const QString& queue);

struct SubmitOptions {
    int copies = 1;
    // A PWG media name. Without it a queue whose default paper is Letter
    // shrinks an A4 page onto Letter.
    QString media = QStringLiteral("iso_a4_210x297mm");
    QString sides;  // "one-sided", "two-sided-long-edge", ...; empty: the queue's default
};

struct Submission {
    int jobId = 0;       // the scheduler's number for the job; 0 when it did not take one
    QueueStatus queue;   // the queue as it stood when the job was offered
    QString error;       // why not, when jobId is 0
    bool ok() const { return jobId > 0; }
};

// Sends the PDF file at pdfPath to queue ("" for the default) as one job
// named title. The job is taken once this returns ok(); it may still wait
// in a paused queue, or fail later in the printer (see jobState).
Submission submitPdf(const QString& queue, const QString& pdfPath, const QString& title,
                     const SubmitOptions& options = {});

enum class JobState {
    Unknown,     // no such job, it has left the scheduler's history, or no answer
    Pending,
    Held,
    Processing,
    Stopped,     // its printer stopped while printing it
    Canceled,
    Aborted,     // the printer or a filter failed it
    Completed,
};

JobState jobState(int jobId);

}  // namespace cupsqueue
