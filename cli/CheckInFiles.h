#pragma once

#include "venue/ArrivalsFile.h"
#include "venue/CheckInRegister.h"

#include <QString>

#include <memory>
#include <optional>

// The register and its arrivals file as the lists made after check-in read
// them: both as they are, nothing made or changed.
struct CheckInFiles {
    CheckInRegister checkInRegister;
    std::unique_ptr<ArrivalsFile> arrivals;  // none when there is no arrivals file yet
};

// Opens both, saying what is wrong. False when the register cannot be read,
// or the arrivals file is there but cannot be used; a missing arrivals file
// is refused only without `missingAllowed`.
bool openCheckInFiles(const QString& registerPath, bool missingAllowed, CheckInFiles& files);

// The exit code of a wrong command line when `output`, the file of -o, is
// the register, a backup of it or its arrivals file (cli/OutputFiles.h);
// else nothing.
std::optional<int> checkInOutputRefused(const QString& command, const QString& registerPath, const QString& output);
