#pragma once

#include <QString>

#include <optional>

// What the venue names its server by on the command line: a libpq service
// name (an entry of pg_service.conf), a "postgresql://" URI, or a libpq
// connection string ("host=... dbname=..."). A password never belongs in
// one: a command line is visible to every user of the machine (ps), so one
// that carries a password, itself or through its service entry, is refused
// before anything connects. Passwords come from libpq's password file.
struct ServiceName {
    QString text;

    bool isUri() const;
    bool isConnectionString() const;
};

// Why the name cannot be used, without connecting; none when it can. Reads
// the service files as libpq does: PGSERVICEFILE (else ~/.pg_service.conf),
// then pg_service.conf in PGSYSCONFDIR (else the system's folder).
std::optional<QString> refusalOf(const ServiceName& service);
