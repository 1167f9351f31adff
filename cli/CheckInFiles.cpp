#include "cli/CheckInFiles.h"

#include "cli/Console.h"
#include "cli/OutputFiles.h"
#include "venue/CheckIn.h"

bool openCheckInFiles(const QString& registerPath, bool missingAllowed, CheckInFiles& files)
{
    CheckInRegister::Problem problem;
    {
        const console::ProgressDisplay progress;
        problem = files.checkInRegister.open(registerPath, progress.callback());
    }
    if (problem != CheckInRegister::Problem::None) {
        const CheckInProblem::Kind kind = problem == CheckInRegister::Problem::NotARegister
                                              ? CheckInProblem::Kind::NotARegister
                                              : CheckInProblem::Kind::RegisterUnreadable;
        console::say(QStringLiteral(u"错误：%1").arg(describe(CheckInProblem{kind, registerPath, {}})));
        return false;
    }
    files.arrivals = std::make_unique<ArrivalsFile>();
    ArrivalsProblem arrivalsProblem;
    if (files.arrivals->open(ArrivalsFile::pathFor(registerPath), files.checkInRegister.fingerprint(),
                             ArrivalsFile::Opening::ExistingOnly, &arrivalsProblem))
        return true;
    files.arrivals.reset();
    if (arrivalsProblem.kind == ArrivalsProblem::Kind::Missing && missingAllowed) {
        console::say(QStringLiteral(u"警告：%1，全部考生都算缺考").arg(describe(arrivalsProblem)));
        return true;
    }
    console::say(QStringLiteral(u"错误：%1").arg(describe(arrivalsProblem)));
    return false;
}

std::optional<int> checkInOutputRefused(const QString& command, const QString& registerPath, const QString& output)
{
    KeptFiles kept;
    kept.addRegister(registerPath);
    kept.add(QStringLiteral(u"签到记录"), ArrivalsFile::pathFor(registerPath));
    return kept.refuseAsOutput(command, QStringLiteral("-o"), output);
}
