#include "checkin/CheckInWindow.h"
#include "checkin/DoorOptions.h"
#include "checkin/DoorSounds.h"
#include "checkin/OverviewWindow.h"
#include "checkin/ServerOverviewSource.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"
#include "server/ServerCheckIn.h"

#include <QApplication>
#include <QSysInfo>

#include <cstdio>

namespace {

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void say(const QString& text) { std::fputs((text + u'\n').toLocal8Bit().constData(), stderr); }

// The chief's overview: it reads the register once, then follows the arrivals,
// in the file beside it or on the venue's server.
int runOverview(const DoorOptions& options, const Clock& clock)
{
    auto checkInRegister = std::make_unique<CheckInRegister>();
    const CheckInRegister::Problem problem = checkInRegister->open(options.registerPath, {});
    if (problem != CheckInRegister::Problem::None) {
        const CheckInProblem::Kind kind = problem == CheckInRegister::Problem::NotARegister
                                              ? CheckInProblem::Kind::NotARegister
                                              : CheckInProblem::Kind::RegisterUnreadable;
        say(QStringLiteral(u"admission-checkin：%1").arg(describe(CheckInProblem{kind, options.registerPath, {}})));
        return 1;
    }
    std::unique_ptr<OverviewSource> source;
    if (options.server)
        source = std::make_unique<ServerOverviewSource>(std::move(checkInRegister), *options.server);
    else
        source = std::make_unique<ArrivalsFileSource>(std::move(checkInRegister));
    OverviewWindow window(std::move(source), options.settings.sitting, clock);
    window.showMaximized();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            std::fputs(doorUsage().toLocal8Bit().constData(), stdout);
            return 0;
        }
    if (!haveDisplay()) {
        say(QStringLiteral(u"admission-checkin：考场签到需要图形桌面，但没有找到（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）。"
                           u"没有窗口时可用 admission-register arrive。"));
        return 1;
    }
    // A door writes its arrivals as it goes: past a size limit a write is
    // to fail and say so, not kill the door with SIGXFSZ.
    FileSystem::failWritesPastTheSizeLimit();
    privatefolder::provideRuntimeFolder();
    // Qt takes its own options (-platform ...) out of the arguments first.
    QApplication app(argc, argv);
    QString error;
    const std::optional<DoorOptions> options =
        parseDoorOptions(QApplication::arguments().mid(1), QSysInfo::machineHostName(), &error);
    if (!options) {
        say(QStringLiteral(u"admission-checkin：%1\n%2").arg(error, doorUsage()));
        return 2;
    }
    const SystemClock clock;
    if (options->overview)
        return runOverview(*options, clock);
    CheckInProblem problem;
    std::unique_ptr<CheckIn> checkIn;
    if (options->server) {
        ServerProblem serverProblem;
        // The window shows the door's state itself; what the server said is
        // for whoever started the door from a terminal.
        const auto notice = [](const QString& said) { say(QStringLiteral(u"admission-checkin：注意：%1").arg(said)); };
        checkIn = openServerCheckIn(options->registerPath, *options->server, options->settings, clock, {}, notice,
                                    &problem, &serverProblem);
    } else {
        checkIn = CheckIn::open(options->registerPath, options->settings, clock, {}, &problem);
    }
    const std::unique_ptr<DoorSounds> sounds =
        options->quiet ? std::unique_ptr<DoorSounds>(std::make_unique<SilentSounds>()) : makeToneSounds();
    CheckInWindow window(std::move(checkIn), describe(problem), *sounds);
    window.showMaximized();
    return app.exec();
}
