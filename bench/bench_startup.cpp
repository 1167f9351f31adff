// The tool itself, started as app/main.cpp starts it, with a watch on its
// window's first paint. Reports on stdout, for the driver:
//   paint_ns       the moment of the first paint event (CLOCK_MONOTONIC)
//   hwm_paint_kb   peak memory once that paint is done
// and with --print, after looking up the last seeded candidate through the
// window, printing its ticket twice through the 打印 button and the print
// dialog, answered by a key (PrintDialogAnswer.h), into a PDF file in the
// current folder:
//   print1_ns, print2_ns   from the dialog's Enter to the click's end, the
//                          PDF complete
//   hwm_print_kb           peak memory after the first ticket
// and with --queue, once more on the dialog's default printer:
//   queue_ns               from the dialog's Enter to the click's end, the
//                          job taken by the queue
//
//   bench_startup --mode=tool [--print [--queue]]   the register must be in the folder
//   bench_startup --mode=seed                       the folder must be empty
#include "BenchSupport.h"
#include "PrintDialogAnswer.h"

#include "app/ControlTable.h"
#include "app/DesktopTool.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/SeedCandidates.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstring>

namespace {

using benchsupport::nowNs;
using benchsupport::report;

template <typename Widget>
Widget* control(QWidget& window, Control which)
{
    return window.findChild<Widget*>(QString::fromUtf16(controlRow(which).objectName));
}

int fail(const char* why)
{
    std::fprintf(stderr, "bench_startup: %s\n", why);
    return 1;
}

// Prints one ticket through the button and the dialog, answered to print
// into `pdf` (or, with no file, on the default printer), and says how long
// it took from the dialog's Enter, or -1 when the print did not happen.
long long timedPrint(QPushButton& printButton, const QString& pdf)
{
    if (!pdf.isEmpty())
        QFile::remove(pdf);
    // What the last click left for the event loop is done before the next one.
    QCoreApplication::processEvents();
    PrintDialogAnswer dialog(pdf);
    printButton.click();
    const long long end = nowNs();
    if (!dialog.failure().isEmpty() || dialog.acceptedNs() == 0) {
        std::fprintf(stderr, "bench_startup: %s\n",
                     qPrintable(dialog.failure().isEmpty() ? QStringLiteral("no print dialog came up")
                                                           : dialog.failure()));
        return -1;
    }
    if (!pdf.isEmpty() && QFileInfo(pdf).size() == 0)
        return -1;
    return end - dialog.acceptedNs();
}

int printTwice(MainWindow& window, bool queue)
{
    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("ticket.pdf"));
    auto* search = control<QLineEdit>(window, Control::SearchBox);
    auto* find = control<QPushButton>(window, Control::SearchButton);
    auto* idBox = control<QLineEdit>(window, Control::IdNumberBox);
    auto* print = control<QPushButton>(window, Control::PrintButton);
    if (!search || !find || !idBox || !print)
        return fail("the window lacks a control the benchmark uses");
    search->setText(QString::fromLatin1(seedCandidates().back().idNumber));
    find->click();
    if (idBox->text() != search->text())
        return fail("the lookup did not fill the result boxes");

    const long long first = timedPrint(*print, pdf);
    report("hwm_print_kb", benchsupport::peakResidentKb());
    const long long second = timedPrint(*print, pdf);
    if (first < 0 || second < 0)
        return fail("a print made no PDF");
    report("print1_ns", first);
    report("print2_ns", second);
    report("pdf_bytes", QFileInfo(pdf).size());
    if (queue) {
        // A refusal would show a message box, which the answer reports.
        const long long queued = timedPrint(*print, QString());
        if (queued < 0)
            return fail("the queue did not take the job");
        report("queue_ns", queued);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool seed = false;
    bool print = false;
    bool queue = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mode=tool") == 0)
            seed = false;
        else if (std::strcmp(argv[i], "--mode=seed") == 0)
            seed = true;
        else if (std::strcmp(argv[i], "--print") == 0)
            print = true;
        else if (std::strcmp(argv[i], "--queue") == 0)
            queue = true;
        else
            return fail("usage: bench_startup --mode=tool|seed [--print [--queue]]");
    }
    const QString registerFile = textcodec::fromText(CandidateRegister::fileName());
    // A run in the wrong folder would time the other start-up.
    if (QFileInfo::exists(registerFile) == seed)
        return fail(seed ? "--mode=seed needs an empty folder" : "--mode=tool needs the register");

    QApplication app(argc, argv);
    DesktopTool desk;
    Application& tool = desk.tool;

    int code = 0;
    benchsupport::FirstPaint firstPaint([&] {
        report("paint_ns", firstPaint.paintNs());
        report("hwm_paint_kb", benchsupport::peakResidentKb());
        if (!QFileInfo::exists(registerFile))
            code = fail("no register after the start");
        else if (print)
            code = printTwice(tool.window(), queue);
        QCoreApplication::exit(code);
    });
    tool.window().installEventFilter(&firstPaint);
    tool.start();
    app.exec();
    return code;
}
