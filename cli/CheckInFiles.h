#pragma once

#include "server/ServiceName.h"
#include "venue/ArrivalsStore.h"
#include "venue/CheckInRegister.h"

#include <QString>

#include <memory>
#include <optional>

// The register and its arrivals as the lists made after check-in read them:
// the arrivals file beside the register, or the venue's server. Nothing made
// or changed.
struct CheckInFiles {
    CheckInRegister checkInRegister;
    std::unique_ptr<ArrivalsStore> arrivals;  // none when there is no arrivals file yet
};

// Reads the register through, saying what is wrong.
bool openCheckInRegister(const QString& registerPath, CheckInRegister& checkInRegister);

// Opens both, saying what is wrong. False when the register cannot be read,
// or the arrivals are there but cannot be used; a missing arrivals file is
// refused only without `missingAllowed`.
bool openCheckInFiles(const QString& registerPath, const std::optional<ServiceName>& server, bool missingAllowed,
                      CheckInFiles& files);

// The exit code of a wrong command line when `output`, the file of -o, is
// the register, a backup of it or its arrivals file (cli/OutputFiles.h);
// else nothing.
std::optional<int> checkInOutputRefused(const QString& command, const QString& registerPath, const QString& output);
