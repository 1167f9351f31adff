// The floors of the process figures: a bare window with the tool's controls
// and, built with BENCH_BARE_PRINT, the same ticket drawn with a bare QPainter.
// Reports what bench_startup reports, under the same names.
#include "BareTicket.h"
#include "BareWindow.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace {

using benchsupport::nowNs;
using benchsupport::report;

int fail(const QString& why)
{
    std::fprintf(stderr, "bench_bare: %s\n", why.toLocal8Bit().constData());
    return 1;
}

#ifdef BENCH_BARE_PRINT
// Returns the nanoseconds one print took, or -1 if it failed or left no data. The old PDF is
// removed first, so the size check cannot be met by an earlier print's file.
long long timedPrint(const std::vector<BareFontRun>& ticket, const QString& pdf)
{
    QFile::remove(pdf);
    // Events already waiting are handled before the clock starts, so they don't count towards the
    // print.
    QCoreApplication::processEvents();
    const long long start = nowNs();
    const bool printed = printBareTicket(ticket, pdf);
    const long long took = nowNs() - start;
    return printed && QFileInfo(pdf).size() > 0 ? took : -1;
}

int printTwice()
{
    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("ticket.pdf"));
    const std::vector<BareFontRun> ticket = bareTicketOfLastCandidate();
    const long long first = timedPrint(ticket, pdf);
    // The peak never falls, so it is read between the prints to cover the first one alone.
    report("hwm_print_kb", benchsupport::peakResidentKb());
    const long long second = timedPrint(ticket, pdf);
    if (first < 0 || second < 0)
        return fail(QStringLiteral("a print made no PDF"));
    report("print1_ns", first);
    report("print2_ns", second);
    report("pdf_bytes", QFileInfo(pdf).size());
    report("texts", lineCount(ticket));
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    int code = 0;
    // The callback may name firstPaint inside its own initializer because it runs later, from the
    // event loop.
    benchsupport::FirstPaint firstPaint([&] {
        report("paint_ns", firstPaint.paintNs());
        report("hwm_paint_kb", benchsupport::peakResidentKb());
#ifdef BENCH_BARE_PRINT
        code = printTwice();
#endif
        // The comparison comes after the figures are taken, so it adds nothing to them, and it is
        // skipped when the print has already failed.
        if (const QString mismatch = bareWindowMismatch(); code == 0 && !mismatch.isEmpty())
            code = fail(QStringLiteral("the bare window no longer matches the tool: ") + mismatch);
        QCoreApplication::exit(code);
    });
    buildBareWindow(window);
    // The filter must be in place before show(), or the first paint could pass unseen and the
    // callback that ends the event loop would come late or not at all.
    window.installEventFilter(&firstPaint);
    window.show();
    app.exec();
    return code;
}
