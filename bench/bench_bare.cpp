// The floors of the process figures: a bare window with the tool's controls
// and, built with BENCH_BARE_PRINT, the same ticket drawn with a bare QPainter
// on a QPdfWriter into the current folder, and with --queue=NAME that page
// handed to the queue NAME with libcups' cupsPrintFile. Reports what
// bench_startup reports, under the same names.
//
//   bench_bare
//   bench_bare_print [--queue=NAME]
#include "BareTicket.h"
#include "BareWindow.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#ifdef BENCH_BARE_PRINT
#include <cups/cups.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>

namespace {

using benchsupport::nowNs;
using benchsupport::report;

int fail(const QString& why)
{
    std::fprintf(stderr, "bench_bare: %s\n", why.toLocal8Bit().constData());
    return 1;
}

#ifdef BENCH_BARE_PRINT
// synced: the page is also flushed to the disk (fdatasync), as the tool
// publishes a PDF file; for the notes, not the floor.
long long timedPrint(const std::vector<BareFontRun>& ticket, const QString& pdf, bool synced = false)
{
    QFile::remove(pdf);
    QCoreApplication::processEvents();
    const long long start = nowNs();
    bool printed = printBareTicket(ticket, pdf);
    if (printed && synced) {
        QFile file(pdf);
        printed = file.open(QIODevice::ReadWrite) && ::fdatasync(file.handle()) == 0;
    }
    const long long took = nowNs() - start;
    return printed && QFileInfo(pdf).size() > 0 ? took : -1;
}

// The page drawn into a file and that file given to the queue as one job, on
// A4 as the ticket asks; the time until the scheduler has taken it.
long long timedQueuedPrint(const std::vector<BareFontRun>& ticket, const char* queue)
{
    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("ticket-queued.pdf"));
    QCoreApplication::processEvents();
    const long long start = nowNs();
    if (!printBareTicket(ticket, pdf))
        return -1;
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("media", "A4", 0, &options);
    const int job = cupsPrintFile(queue, QFile::encodeName(pdf).constData(), "ticket", count, options);
    const long long took = nowNs() - start;
    cupsFreeOptions(count, options);
    if (job <= 0)
        std::fprintf(stderr, "bench_bare: cupsPrintFile: %s\n", cupsLastErrorString());
    return job > 0 ? took : -1;
}

int printTwice(const char* queue)
{
    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("ticket.pdf"));
    const std::vector<BareFontRun> ticket = bareTicketOfLastCandidate();
    const long long first = timedPrint(ticket, pdf);
    report("hwm_print_kb", benchsupport::peakResidentKb());
    const long long second = timedPrint(ticket, pdf);
    if (first < 0 || second < 0)
        return fail(QStringLiteral("a print made no PDF"));
    report("print1_ns", first);
    report("print2_ns", second);
    report("pdf_bytes", QFileInfo(pdf).size());
    report("texts", lineCount(ticket));
    const long long synced = timedPrint(ticket, pdf, true);
    if (synced < 0)
        return fail(QStringLiteral("a synced print made no PDF"));
    report("synced_ns", synced);
    if (queue) {
        const long long queued = timedQueuedPrint(ticket, queue);
        if (queued < 0)
            return fail(QStringLiteral("the queue did not take the job"));
        report("queue_ns", queued);
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
#ifdef BENCH_BARE_PRINT
    const char* queue = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--queue=", 8) == 0 && argv[i][8] != '\0')
            queue = argv[i] + 8;
        else
            return fail(QStringLiteral("usage: bench_bare_print [--queue=NAME]"));
    }
#endif
    QApplication app(argc, argv);
    QWidget window;
    int code = 0;
    benchsupport::FirstPaint firstPaint([&] {
        report("paint_ns", firstPaint.paintNs());
        report("hwm_paint_kb", benchsupport::peakResidentKb());
#ifdef BENCH_BARE_PRINT
        code = printTwice(queue);
#endif
        if (const QString mismatch = bareWindowMismatch(); code == 0 && !mismatch.isEmpty())
            code = fail(QStringLiteral("the bare window no longer matches the tool: ") + mismatch);
        QCoreApplication::exit(code);
    });
    buildBareWindow(window);
    window.installEventFilter(&firstPaint);
    window.show();
    app.exec();
    return code;
}
