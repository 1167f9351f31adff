#pragma once

#include <QStringList>

// The subcommands of admission-register; each takes the arguments after its
// name and returns the process's exit code.
int runImport(const QStringList& arguments);
int runExport(const QStringList& arguments);
int runCheck(const QStringList& arguments);
int runSheets(const QStringList& arguments);
int runTickets(const QStringList& arguments);
int runPhotos(const QStringList& arguments);
int runDoors(const QStringList& arguments);
int runDesks(const QStringList& arguments);
int runArrive(const QStringList& arguments);
int runAbsent(const QStringList& arguments);
int runArrivals(const QStringList& arguments);
int runServer(const QStringList& arguments);
