#pragma once

#include "server/DoorArrivals.h"
#include "server/ServerArrivalsStore.h"
#include "venue/CheckIn.h"

#include <memory>

// The arrivals store of the venue's server named `service`, for the register
// of `fingerprint`; none with `problem` said. Connects once: a refusal is
// not tried again.
std::unique_ptr<ServerArrivalsStore> openServerArrivals(const ServiceName& service, const QByteArray& fingerprint,
                                                        ServerProblem* problem);

// A door over the register at `registerPath` whose arrivals go to the
// server `service`, and to the arrivals file beside the register while the
// server is out of reach (DoorArrivals.h). The register is read as
// CheckIn::open reads it. The server is tried first: one that refuses the
// door leaves no file made. None with `problem` said (its kind Arrivals and
// `serverProblem` set for the server's refusal). `notice` hears what the
// door says of the server once: offline, back, what it delivered.
std::unique_ptr<CheckIn> openServerCheckIn(const QString& registerPath, const ServiceName& service,
                                           const DoorSettings& settings, const Clock& clock,
                                           const ProgressCallback& progress, const DoorArrivalsStore::Notice& notice,
                                           CheckInProblem* problem, ServerProblem* serverProblem);

// The door's store of a venue with a server, over the register already read:
// for `arrivals --sync`, and for the window. None with `problem` said.
std::unique_ptr<DoorArrivalsStore> openDoorArrivals(const QString& registerPath, const ServiceName& service,
                                                    const QByteArray& fingerprint,
                                                    const DoorArrivalsStore::Notice& notice, CheckInProblem* problem,
                                                    ServerProblem* serverProblem);
