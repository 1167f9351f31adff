#pragma once

#include "server/ServerArrivalsStore.h"
#include "venue/CheckIn.h"

#include <memory>

// The arrivals store of the venue's server named `service`, for the register
// of `fingerprint`; none with `problem` said. Connects once: a refusal is
// not tried again.
std::unique_ptr<ServerArrivalsStore> openServerArrivals(const ServiceName& service, const QByteArray& fingerprint,
                                                        ServerProblem* problem);

// A door over the register at `registerPath` whose arrivals go to the
// server `service`. The register is read as CheckIn::open reads it (what a
// door kept of it in the arrivals file beside it, else read through); the
// file is not made. None with `problem` said (its kind Arrivals and
// `serverProblem` set for the server's).
std::unique_ptr<CheckIn> openServerCheckIn(const QString& registerPath, const ServiceName& service,
                                           const DoorSettings& settings, const Clock& clock,
                                           const ProgressCallback& progress, CheckInProblem* problem,
                                           ServerProblem* serverProblem);
