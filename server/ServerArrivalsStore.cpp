/*
 * Keeps and reads arrivals in the server's database over one session. open() must succeed first:
 * it logs in, makes commits durable and checks the layout. After that run() carries the
 * statements, puts a deadline on each and, on failure, fills in the error's words and lostServer_,
 * by which callers tell a dead connection from a refused statement. Identity numbers, sittings and
 * rooms travel as bytes, the other values as text. Admissions and kept scans carry an identity
 * that the caller may supply, so that the same scan can be sent again after a lost reply.
 */
#include "server/ServerArrivalsStore.h"

#include <QUuid>

namespace {

// Identity number, sitting and room go as raw bytes and come back through textAt(), so no
// character conversion touches them on the way.
ServerValue bytesOf(TextView text) { return ServerValue::data(text.bytes()); }
ServerValue textOf(const QString& text) { return ServerValue::text(text); }

// The size is passed along, so a zero byte inside the value does not cut it short.
Text textAt(const PGresult* result, int row, int column)
{
    const QByteArray bytes = byteaValue(result, row, column);
    return Text::fromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// The kind decides what a door does after a failed connection: Unreachable lets it work offline
// and try again, while the others make it refuse scans.
ServerProblem problemOf(const ServerError& error)
{
    using Kind = ServerProblem::Kind;
    switch (error.kind) {
    case ServerError::Kind::LoginRefused:
        return {Kind::LoginRefused, QStringLiteral(u"服务器拒绝了登录：%1").arg(describe(error))};
    case ServerError::Kind::Unreachable:
        return {Kind::Unreachable, QStringLiteral(u"连不上签到服务器：%1").arg(describe(error))};
    default:
        // 42501 is PostgreSQL's code for insufficient privilege, so the message can name the role
        // that is needed.
        if (error.sqlState == QStringLiteral("42501"))
            return {Kind::Failed, QStringLiteral(u"这个登录名没有这样做的权限（门的登录名有 admission_door 的权限，"
                                                 u"读全部签到记录要 admission_admin 的）：%1")
                                      .arg(describe(error))};
        return {Kind::Failed, QStringLiteral(u"签到服务器出错：%1").arg(describe(error))};
    }
}

}  // namespace

// A random UUID needs no number from the server, so a door can make one while offline.
QString ServerArrivalsStore::newScanId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// On failure `problem` is filled in and the session closed, so the store is either ready for
// statements or not connected at all.
bool ServerArrivalsStore::open(const ServiceName& service, const QByteArray& fingerprint, ServerProblem* problem)
{
    ServerError error;
    // Reads `error` when it is called, not when it is defined, so it reports whichever step has
    // just failed.
    const auto failed = [&] {
        *problem = problemOf(error);
        session_.close();
        return false;
    };
    if (!session_.connect(service, deadline_.value_or(ServerSession::after(kLoginWait)), &error))
        return failed();
    // Worked out after the login: if the caller set no deadline, SET and the layout check share a
    // fresh statement wait, however long the login took. If one was set, the login and both of
    // these must end by that same moment.
    const ServerSession::Deadline deadline = deadline_.value_or(ServerSession::after(kStatementWait));
    // An arrival is on the server's disk before its verdict is shown,
    // whatever the server's own default.
    if (!session_.execute("SET synchronous_commit = on", deadline, &error))
        return failed();
    server_layout::Refusal refusal;
    if (!server_layout::check(session_, fingerprint, deadline, &refusal, &error)) {
        // Without a refusal the check itself could not be made, which is a server error and says
        // nothing about the layout.
        if (!refusal)
            return failed();
        *problem = {ServerProblem::Kind::Refused, server_layout::describe(refusal)};
        session_.close();
        return false;
    }
    return true;
}

// Returns the result of a statement that succeeded, or nothing with `error` filled in. A deadline
// once set is a moment, not a length: two statements under one that is 2 s away have 2 s together,
// not 2 s each. Without it each has statementWait_ from its own start.
std::optional<PgResult> ServerArrivalsStore::run(const char* sql, const std::vector<ServerValue>& values,
                                                 QString* error)
{
    ServerError failure;
    // Cleared before each statement, so it speaks only of the latest one and has to be read before
    // the next call.
    lostServer_ = false;
    std::optional<PgResult> result =
        session_.run(sql, values, deadline_.value_or(ServerSession::after(statementWait_)), &failure);
    if (!result) {
        *error = problemOf(failure).text;
        lastError_ = *error;
        lostServer_ = failure.kind == ServerError::Kind::Unreachable;
        // A statement given up may still be running, with its reply on the way; closing keeps that
        // reply from meeting a later statement. A statement the server refused leaves the session
        // open.
        if (lostServer_)
            session_.close();
    }
    return result;
}

// True with `arrival` empty means that no arrival stands; false leaves `arrival` as it was. Voided
// arrivals are passed over: if scan 12 is voided and scan 15 stands, 15 is returned.
bool ServerArrivalsStore::liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                                      QString* error)
{
    std::optional<PgResult> result =
        run("SELECT a.scan, a.local_time, a.time_zone, a.door FROM admission.arrivals a"
            " WHERE a.id_number = $1 AND a.sitting = $2"
            " AND NOT EXISTS (SELECT 1 FROM admission.voids v WHERE v.arrival = a.scan) ORDER BY a.scan LIMIT 1",
            {bytesOf(idNumber), bytesOf(sitting)}, error);
    if (!result)
        return false;
    arrival->reset();
    if (PQntuples(result->get()) > 0)
        *arrival = KeptArrival{integerValue(result->get(), 0, 0),
                               {textValue(result->get(), 0, 1), textValue(result->get(), 0, 2)},
                               textValue(result->get(), 0, 3)};
    return true;
}

// For a caller that will not send this scan again, since the identity made here is not handed
// back.
AdmitOutcome ServerArrivalsStore::admit(const ScanEntry& entry) { return admit(entry, newScanId()); }

// One statement both asks and records, so there is no separate look beforehand that another door
// could overtake.
AdmitOutcome ServerArrivalsStore::admit(const ScanEntry& entry, const QString& scanId)
{
    using Kind = AdmitOutcome::Kind;
    QString error;
    std::optional<PgResult> result =
        run("SELECT o_admitted::integer, o_sequence, o_local, o_zone, o_door FROM admission.admit("
            "$1::uuid, $2, $3, $4, $5, $6, $7, $8, $9)",
            {textOf(scanId), textOf(entry.token), bytesOf(entry.idNumber), bytesOf(entry.sitting),
             bytesOf(entry.room), textOf(entry.time.local), textOf(entry.time.zone), textOf(entry.door),
             textOf(entry.desk)},
            &error);
    if (!result)
        return {Kind::Failed, std::nullopt, error};
    const PGresult* rows = result->get();
    // AlreadyArrived can thus come without the arrival that stands, and a caller must check for it
    // before showing one.
    if (PQntuples(rows) == 0)
        return {Kind::AlreadyArrived, std::nullopt, {}};
    // The SQL casts the boolean to integer, so nonzero means admitted. Otherwise columns 1 to 4
    // describe the arrival that stands.
    if (integerValue(rows, 0, 0) != 0)
        return {Kind::Admitted, std::nullopt, {}};
    return {Kind::AlreadyArrived,
            KeptArrival{integerValue(rows, 0, 1), {textValue(rows, 0, 2), textValue(rows, 0, 3)}, textValue(rows, 0, 4)},
            {}};
}

bool ServerArrivalsStore::keepScan(const ScanEntry& entry, QString* error)
{
    return keepScan(entry, newScanId(), error);
}

// The verdict goes as its enum number in decimal and is cast back to an integer in the SQL.
// forEachScan() turns stored numbers into Verdict again, so renumbering the enum would change the
// meaning of scans already kept.
bool ServerArrivalsStore::keepScan(const ScanEntry& entry, const QString& scanId, QString* error)
{
    return run("SELECT admission.keep_scan($1::uuid, $2::integer, $3, $4, $5, $6, $7, $8, $9, $10)",
               {textOf(scanId), textOf(QString::number(static_cast<int>(entry.verdict))), textOf(entry.token),
                bytesOf(entry.idNumber), bytesOf(entry.sitting), bytesOf(entry.room), textOf(entry.time.local),
                textOf(entry.time.zone), textOf(entry.door), textOf(entry.desk)},
               error)
        .has_value();
}

// A failed statement returns the outcome with only its error filled in. An empty result is an
// answer, not an error: nothing was there to void.
VoidOutcome ServerArrivalsStore::voidLatest(const QString& desk, const ScanTime& time, const QString& door)
{
    using Kind = VoidOutcome::Kind;
    VoidOutcome outcome;
    std::optional<PgResult> result =
        run("SELECT o_arrival, o_id, o_sitting, o_room, o_local, o_zone, o_door"
            " FROM admission.void_latest($1::uuid, $2, $3, $4, $5)",
            {textOf(newScanId()), textOf(desk), textOf(time.local), textOf(time.zone), textOf(door)}, &outcome.error);
    if (!result)
        return outcome;
    const PGresult* rows = result->get();
    if (PQntuples(rows) == 0) {
        outcome.kind = Kind::NothingToVoid;
        return outcome;
    }
    outcome.kind = Kind::Voided;
    // Columns are read by position, and these two hold bytes where the times and the door hold
    // text, so a change to the SELECT list must be followed here.
    outcome.idNumber = textAt(rows, 0, 1);
    outcome.sitting = textAt(rows, 0, 2);
    outcome.arrival = {integerValue(rows, 0, 0), {textValue(rows, 0, 4), textValue(rows, 0, 5)}, textValue(rows, 0, 6)};
    return outcome;
}

// A room without arrivals is left out, so a missing room stands for zero. An empty map means no
// arrivals in the sitting, while nothing means the read failed.
std::optional<std::map<Text, long long>> ServerArrivalsStore::arrivalsByRoom(TextView sitting)
{
    // The caller gets no words for a failure from this call, but run() keeps them in lastError_.
    QString error;
    std::optional<PgResult> result =
        run("SELECT room, arrived FROM admission.room_counts WHERE sitting = $1 AND arrived > 0",
            {bytesOf(sitting)}, &error);
    if (!result)
        return std::nullopt;
    std::map<Text, long long> counts;
    for (int row = 0; row < PQntuples(result->get()); ++row)
        counts[textAt(result->get(), row, 0)] = integerValue(result->get(), row, 1);
    return counts;
}

// Leaves out voided arrivals by the same test as liveArrival(), so a candidate voided and admitted
// again is in the set. The strings are the identity numbers' raw bytes and must be looked up as
// such.
std::optional<std::unordered_set<std::string>> ServerArrivalsStore::arrivedIds(TextView sitting)
{
    QString error;
    std::optional<PgResult> result =
        run("SELECT a.id_number FROM admission.arrivals a WHERE a.sitting = $1"
            " AND NOT EXISTS (SELECT 1 FROM admission.voids v WHERE v.arrival = a.scan)",
            {bytesOf(sitting)}, &error);
    if (!result)
        return std::nullopt;
    std::unordered_set<std::string> ids;
    for (int row = 0; row < PQntuples(result->get()); ++row)
        ids.insert(byteaValue(result->get(), row, 0).toStdString());
    return ids;
}

// The whole result is in memory before the first visit, so a statement that fails shows `visit`
// nothing, and a long list costs memory accordingly.
bool ServerArrivalsStore::forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error)
{
    // One statement: the list is one moment's, however many doors are
    // scanning meanwhile.
    std::optional<PgResult> result =
        run("SELECT s.sequence, s.verdict, s.token, s.id_number, s.sitting, s.room, s.local_time, s.time_zone,"
            " s.door, s.desk, EXISTS (SELECT 1 FROM admission.voids v WHERE v.arrival = s.sequence)::integer"
            " FROM admission.scans s ORDER BY s.sequence",
            {}, error);
    if (!result)
        return false;
    const PGresult* rows = result->get();
    for (int row = 0; row < PQntuples(rows); ++row) {
        const long long verdict = integerValue(rows, row, 1);
        // Tested before the cast below, which would otherwise make a Verdict that no enumerator
        // names. The row is skipped and the rest are still visited.
        if (!isVerdict(verdict))
            continue;  // written by a later version of this program
        KeptScan scan;
        scan.sequence = integerValue(rows, row, 0);
        scan.entry.verdict = static_cast<Verdict>(verdict);
        scan.entry.token = textValue(rows, row, 2);
        scan.entry.idNumber = textAt(rows, row, 3);
        scan.entry.sitting = textAt(rows, row, 4);
        scan.entry.room = textAt(rows, row, 5);
        scan.entry.time = {textValue(rows, row, 6), textValue(rows, row, 7)};
        scan.entry.door = textValue(rows, row, 8);
        scan.entry.desk = textValue(rows, row, 9);
        // A void names its arrival by the scan's sequence: a void for 12 marks the scan whose
        // sequence is 12, which stays in the list.
        scan.voided = integerValue(rows, row, 10) != 0;
        visit(scan);
    }
    return true;
}

// Only a passed scan can clash with another door's arrival; the others are just recorded and give
// Kept. `scanId` has to be the one made at the scan, because a repeated delivery is known by it.
ServerArrivalsStore::Delivery ServerArrivalsStore::deliver(const ScanEntry& entry, const QString& scanId,
                                                          QString* error)
{
    if (entry.verdict != Verdict::Passed)
        return keepScan(entry, scanId, error) ? Delivery::Kept : Delivery::Failed;
    std::optional<PgResult> result =
        run("SELECT o_outcome FROM admission.deliver($1::uuid, $2, $3, $4, $5, $6, $7, $8, $9)",
            {textOf(scanId), textOf(entry.token), bytesOf(entry.idNumber), bytesOf(entry.sitting),
             bytesOf(entry.room), textOf(entry.time.local), textOf(entry.time.zone), textOf(entry.door),
             textOf(entry.desk)},
            error);
    if (!result)
        return Delivery::Failed;
    // Whatever is not the word "admitted" counts as a conflict, an empty result included. Either
    // way the server has answered, and the door marks the scan as delivered.
    if (PQntuples(result->get()) > 0 && textValue(result->get(), 0, 0) == QStringLiteral("admitted"))
        return Delivery::Admitted;
    return Delivery::Conflict;
}

// Each conflict pairs the scan delivered late with the arrival that stood against it, ordered by
// the late scan's number. The inner joins drop a conflict for which either record is not found.
bool ServerArrivalsStore::forEachConflict(const std::function<void(const Conflict&)>& visit, QString* error)
{
    std::optional<PgResult> result =
        run("SELECT s.id_number, s.sitting, s.room, s.local_time, s.time_zone, s.door, a.scan, a.local_time,"
            " a.time_zone, a.door FROM admission.conflicts c JOIN admission.scans s ON s.sequence = c.scan"
            " JOIN admission.arrivals a ON a.scan = c.standing ORDER BY c.scan",
            {}, error);
    if (!result)
        return false;
    const PGresult* rows = result->get();
    for (int row = 0; row < PQntuples(rows); ++row) {
        Conflict conflict;
        // Set here rather than read, since deliver() sends only passed scans to the function that
        // can report a conflict. The token and desk are not read and stay unset.
        conflict.offline.verdict = Verdict::Passed;
        conflict.offline.idNumber = textAt(rows, row, 0);
        conflict.offline.sitting = textAt(rows, row, 1);
        conflict.offline.room = textAt(rows, row, 2);
        conflict.offline.time = {textValue(rows, row, 3), textValue(rows, row, 4)};
        conflict.offline.door = textValue(rows, row, 5);
        conflict.standing = {integerValue(rows, row, 6), {textValue(rows, row, 7), textValue(rows, row, 8)},
                             textValue(rows, row, 9)};
        visit(conflict);
    }
    return true;
}

std::optional<std::vector<ArrivalConflict>> ServerArrivalsStore::conflicts(QString* error)
{
    std::vector<ArrivalConflict> found;
    const bool read = forEachConflict([&](const Conflict& conflict) {
        // The query does not read the late scan's own number, so its sequence is 0 and cannot be
        // used to find the scan.
        found.push_back({conflict.offline.idNumber, conflict.offline.sitting, conflict.offline.room, conflict.standing,
                         KeptArrival{0, conflict.offline.time, conflict.offline.door}});
    }, error);
    if (!read)
        return std::nullopt;
    return found;
}

// Doors are found by their scans, not by their connections, and the server's clock decides: a door
// whose last scan was received 4 minutes ago is listed, one silent for 6 is not. Scans delivered
// late count from when they were received.
std::optional<std::set<QString>> ServerArrivalsStore::connectedDoors()
{
    QString error;
    std::optional<PgResult> result =
        run("SELECT DISTINCT door FROM admission.scans WHERE received > now() - interval '5 minutes'", {}, &error);
    if (!result)
        return std::nullopt;
    std::set<QString> doors;
    for (int row = 0; row < PQntuples(result->get()); ++row)
        doors.insert(textValue(result->get(), row, 0));
    return doors;
}

// LISTEN belongs to the connection and ends with it, so it has to be asked for again after each
// new open().
bool ServerArrivalsStore::listenForArrivals(QString* error)
{
    return run("LISTEN admission_arrivals", {}, error).has_value();
}

// Notices that came before this may still be waiting, and takeNotices() counts them.
bool ServerArrivalsStore::stopListening(QString* error)
{
    return run("UNLISTEN admission_arrivals", {}, error).has_value();
}

// Sends no statement of its own through run(), so it sets the error and lostServer_ itself. Any
// failure here counts as a lost server. Zero is a normal answer when nothing has come.
std::optional<int> ServerArrivalsStore::takeNotices(QString* error)
{
    int count = 0;
    ServerError failure;
    if (!session_.takeNotifications(&count, &failure)) {
        *error = problemOf(failure).text;
        lastError_ = *error;
        lostServer_ = true;
        return std::nullopt;
    }
    return count;
}

// Both tables are needed, so a login that may read scans but not conflicts gets false. Nothing
// means that the question could not be asked.
std::optional<bool> ServerArrivalsStore::readsEveryScan(QString* error)
{
    // Granted directly or through a role the login is a member of.
    std::optional<PgResult> result =
        run("SELECT (has_table_privilege('admission.scans', 'SELECT')"
            " AND has_table_privilege('admission.conflicts', 'SELECT'))::integer",
            {}, error);
    if (!result)
        return std::nullopt;
    return integerValue(result->get(), 0, 0) != 0;
}

// A full round trip, so it also finds a connection that looks open but no longer answers; run()
// then closes it.
bool ServerArrivalsStore::answers(QString* error) { return run("SELECT 1", {}, error).has_value(); }
