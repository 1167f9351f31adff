#pragma once

#include "cli/Arguments.h"
#include "server/ServiceName.h"

#include <optional>

// The --server SERVICE of a command that reads or writes arrivals: none
// when it is not given. A service that carries a password is a wrong
// command line, refused before anything connects: the exit code then.
std::optional<int> serverOption(const QString& command, const Arguments& parsed, std::optional<ServiceName>* service);
