/*
 * Opens an exam register together with its check-in records for the lists made afterwards, and
 * says in Chinese why it could not. The register is opened first because its fingerprint is handed
 * to whichever source of arrivals follows: the server when one is named, otherwise the file whose
 * path is derived from the register's own. A separate check keeps an output path from landing on
 * these same inputs.
 */
#include "cli/CheckInFiles.h"

#include "cli/Console.h"
#include "cli/OutputFiles.h"
#include "server/ServerCheckIn.h"
#include "venue/ArrivalsFile.h"
#include "venue/CheckIn.h"

bool openCheckInRegister(const QString& registerPath, CheckInRegister& checkInRegister)
{
    CheckInRegister::Problem problem;
    {
        // The inner block keeps the callback's owner alive while open() runs, and takes the
        // counter off the terminal before a problem is said.
        const console::ProgressDisplay progress;
        problem = checkInRegister.open(registerPath, progress.callback());
    }
    if (problem == CheckInRegister::Problem::None)
        return true;
    const CheckInProblem::Kind kind = problem == CheckInRegister::Problem::NotARegister
                                          ? CheckInProblem::Kind::NotARegister
                                          : CheckInProblem::Kind::RegisterUnreadable;
    console::say(QStringLiteral(u"错误：%1").arg(describe(CheckInProblem{kind, registerPath, {}})));
    return false;
}

namespace {

constexpr std::chrono::seconds kListWait{120};

}  // namespace

bool openCheckInFiles(const QString& registerPath, const std::optional<ServiceName>& server, bool missingAllowed,
                      CheckInFiles& files)
{
    if (!openCheckInRegister(registerPath, files.checkInRegister))
        return false;
    if (server) {
        ServerProblem serverProblem;
        std::unique_ptr<ServerArrivalsStore> store =
            openServerArrivals(*server, files.checkInRegister.fingerprint(), &serverProblem);
        // A server that cannot be opened ends the call: the arrivals file is not tried instead,
        // and missingAllowed plays no part.
        if (!store) {
            console::say(QStringLiteral(u"错误：%1").arg(serverProblem.text));
            return false;
        }
        // The office's lists read every scan of the morning in one statement.
        store->setStatementWait(kListWait);
        files.arrivals = std::move(store);
        return true;
    }
    auto arrivalsFile = std::make_unique<ArrivalsFile>();
    ArrivalsProblem arrivalsProblem;
    if (arrivalsFile->open(ArrivalsFile::pathFor(registerPath), files.checkInRegister.fingerprint(),
                           ArrivalsFile::Opening::ExistingOnly, &arrivalsProblem)) {
        files.arrivals = std::move(arrivalsFile);
        return true;
    }
    // This succeeds without setting files.arrivals, which stays null in a fresh CheckInFiles, so a
    // caller must test it before use.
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
    // The path comes from the same pathFor() that openCheckInFiles uses, so the file protected is
    // the file read.
    kept.add(QStringLiteral(u"签到记录"), ArrivalsFile::pathFor(registerPath));
    return kept.refuseAsOutput(command, QStringLiteral("-o"), output);
}
