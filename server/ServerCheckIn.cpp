/*
 * Puts a door together from its register, the server and the local arrivals file, in that order.
 * openServerCheckIn reads the register first, because the server and the file are both opened with
 * its fingerprint; openDoorArrivals then tries the server, opens the file and hands both to one
 * DoorArrivalsStore, which the finished CheckIn owns. A failed step returns null with its reason
 * in `problem`, and the unique_ptrs release what was opened before it. openServerArrivals stands
 * apart: it gives the server's store alone, with no file to fall back on.
 */
#include "server/ServerCheckIn.h"

#include "venue/ArrivalsFile.h"

std::unique_ptr<ServerArrivalsStore> openServerArrivals(const ServiceName& service, const QByteArray& fingerprint,
                                                        ServerProblem* problem)
{
    auto store = std::make_unique<ServerArrivalsStore>();
    if (!store->open(service, fingerprint, problem))
        return nullptr;
    return store;
}

std::unique_ptr<DoorArrivalsStore> openDoorArrivals(const QString& registerPath, const ServiceName& service,
                                                    const QByteArray& fingerprint,
                                                    const DoorArrivalsStore::Notice& notice, CheckInProblem* problem,
                                                    ServerProblem* serverProblem)
{
    QString outage;
    std::unique_ptr<ServerArrivalsStore> server =
        DoorArrivalsStore::firstTry(service, fingerprint, serverProblem, &outage);
    // Only a refusal stops the door. A server merely out of reach leaves its reason in `outage`,
    // and the door still opens on the local file.
    if (*serverProblem) {
        *problem = {CheckInProblem::Kind::Arrivals, service.text, serverProblem->text};
        return nullptr;
    }
    const QString arrivalsPath = ArrivalsFile::pathFor(registerPath);
    auto local = std::make_unique<ArrivalsFile>();
    ArrivalsProblem arrivalsProblem;
    if (!local->open(arrivalsPath, fingerprint, ArrivalsFile::Opening::CreateIfMissing, &arrivalsProblem)) {
        *problem = {CheckInProblem::Kind::Arrivals, arrivalsPath, describe(arrivalsProblem)};
        return nullptr;
    }
    return std::make_unique<DoorArrivalsStore>(service, fingerprint, std::move(server), outage, std::move(local),
                                               notice);
}

std::unique_ptr<CheckIn> openServerCheckIn(const QString& registerPath, const ServiceName& service,
                                           const DoorSettings& settings, const Clock& clock,
                                           const ProgressCallback& progress, const DoorArrivalsStore::Notice& notice,
                                           CheckInProblem* problem, ServerProblem* serverProblem)
{
    *problem = {CheckInProblem::Kind::None, registerPath, {}};
    auto checkInRegister = std::make_unique<CheckInRegister>();
    // `problem` already names the register, so only the kind is set here; anything but
    // NotARegister counts as unreadable.
    const auto failed = [&](CheckInRegister::Problem found) -> std::unique_ptr<CheckIn> {
        problem->kind = found == CheckInRegister::Problem::NotARegister ? CheckInProblem::Kind::NotARegister
                                                                        : CheckInProblem::Kind::RegisterUnreadable;
        return nullptr;
    };
    if (const CheckInRegister::Problem found = checkInRegister->openFile(registerPath);
        found != CheckInRegister::Problem::None)
        return failed(found);
    const std::optional<QByteArray> kept =
        ArrivalsFile::keptSummary(ArrivalsFile::pathFor(registerPath), checkInRegister->stamp());
    // The kept summary is looked up by the register's stamp. With none kept, or one that restore
    // turns down, the register is read through, the only path here that reports progress.
    if (!(kept && checkInRegister->restore(*kept)))
        if (const CheckInRegister::Problem found = checkInRegister->readThrough(progress);
            found != CheckInRegister::Problem::None)
            return failed(found);
    std::unique_ptr<DoorArrivalsStore> store =
        openDoorArrivals(registerPath, service, checkInRegister->fingerprint(), notice, problem, serverProblem);
    if (!store)
        return nullptr;
    return std::make_unique<CheckIn>(std::move(checkInRegister), std::move(store), settings, clock);
}
