#pragma once

#include "server/ServiceName.h"
#include "venue/CheckIn.h"

#include <QString>
#include <QStringList>

#include <optional>

// The check-in window's command line:
// admission-checkin [REGISTER] [--door 名称] [--room NN[,NN…]]
//                   [--exam-time 考试时间] [--cutoff HH:MM] [--quiet] [--server 服务]
// admission-checkin --overview [REGISTER] [--exam-time 考试时间] [--server 服务]
struct DoorOptions {
    QString registerPath = QStringLiteral(u"例子.edb");
    DoorSettings settings;  // door: the host name unless given
    bool quiet = false;
    std::optional<ServiceName> server;  // the venue's server the doors share; none: the arrivals file
    bool overview = false;  // the chief's overview of every door, not a door
    bool help = false;
};

// The options, or none with `error` saying what is wrong with them.
std::optional<DoorOptions> parseDoorOptions(const QStringList& arguments, const QString& hostName,
                                            QString* error);

// The usage text --help prints.
QString doorUsage();
