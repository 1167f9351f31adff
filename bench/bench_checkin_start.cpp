// The door's start, for the driver's process figures: the check-in window
// started as checkin/main.cpp starts it, or its floor, BareCard opening the
// same register read-only; each watched for its window's first paint.
// Reports on stdout, as bench_startup does:
//   paint_ns       the moment of the first paint event (CLOCK_MONOTONIC)
//   hwm_paint_kb   peak memory once that paint is done
//
//   bench_checkin_start --mode=door|bare [admission-checkin's arguments]
// The register is the door's, 例子.edb in the current folder unless named.
#include "BareCard.h"
#include "BenchSupport.h"

#include "checkin/CheckInWindow.h"
#include "checkin/DoorOptions.h"
#include "checkin/DoorSounds.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QLabel>
#include <QSysInfo>

#include <cstdio>
#include <cstring>

namespace {

int fail(const QString& why)
{
    std::fprintf(stderr, "bench_checkin_start: %s\n", why.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "--mode=door") != 0 && std::strcmp(argv[1], "--mode=bare") != 0))
        return fail(QStringLiteral("usage: bench_checkin_start --mode=door|bare [REGISTER] [options]"));
    const bool bare = std::strcmp(argv[1], "--mode=bare") == 0;
    QApplication app(argc, argv);
    QString error;
    const std::optional<DoorOptions> options =
        parseDoorOptions(QApplication::arguments().mid(2), QSysInfo::machineHostName(), &error);
    if (!options)
        return fail(error);

    int code = 0;
    benchsupport::FirstPaint firstPaint([&] {
        benchsupport::report("paint_ns", firstPaint.paintNs());
        benchsupport::report("hwm_paint_kb", benchsupport::peakResidentKb());
        QCoreApplication::exit(code);
    });
    if (bare) {
        BareCard card(options->registerPath);
        if (!card)
            return fail(QStringLiteral("the floor cannot open ") + options->registerPath);
        card.window().installEventFilter(&firstPaint);
        card.window().showMaximized();
        app.exec();
        return code;
    }
    // As checkin/main.cpp, with the tones and without --quiet.
    const SystemClock clock;
    CheckInProblem problem;
    std::unique_ptr<CheckIn> checkIn = CheckIn::open(options->registerPath, options->settings, clock, {}, &problem);
    if (!checkIn)
        return fail(describe(problem));
    const std::unique_ptr<DoorSounds> sounds = makeToneSounds();
    CheckInWindow window(std::move(checkIn), describe(problem), *sounds);
    window.installEventFilter(&firstPaint);
    window.showMaximized();
    app.exec();
    return code;
}
