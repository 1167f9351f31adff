/*
 * Makes and recognises the tables, functions and roles through which doors share arrivals on one
 * PostgreSQL server. initialise looks at what is there through readKept, runs kScript and records
 * program, version and fingerprint in admission.layout, all in one transaction; check later reads
 * that row alone, without changing anything. Both tell a refusal (the database answers but does
 * not suit) from an error (a statement failed otherwise), and describe puts a refusal into words.
 * In the script, doors write through SECURITY DEFINER functions, and the unique key on candidate,
 * sitting and round decides which of two doors admits.
 */
#include "server/ServerLayout.h"

namespace server_layout {
namespace {

// The key of our row in admission.layout: initialise writes it, readKept and check look for it.
// Changed, it would make databases already set up look like another program's.
constexpr const char* kProgram = "admission-ticket";
// One allowance for the whole of initialise, not for each statement: if the first look takes 4 s,
// the script and the rest have 26 s left. The script may have to wait for table locks and count
// the arrivals already there.
constexpr std::chrono::seconds kInitWait{30};

// Each statement is safe to run again: the tables are made when missing,
// the functions replaced, the roles made once.
constexpr const char* kScript = R"SQL(
CREATE SCHEMA IF NOT EXISTS admission;
CREATE TABLE IF NOT EXISTS admission.layout (
  program text PRIMARY KEY, version integer NOT NULL, fingerprint bytea NOT NULL);
CREATE TABLE IF NOT EXISTS admission.scans (
  sequence bigserial PRIMARY KEY, scan_id uuid NOT NULL UNIQUE, verdict integer NOT NULL,
  token text NOT NULL, id_number bytea NOT NULL, sitting bytea NOT NULL, room bytea NOT NULL,
  local_time text NOT NULL, time_zone text NOT NULL, door text NOT NULL, desk text NOT NULL,
  login name NOT NULL DEFAULT session_user, received timestamptz NOT NULL DEFAULT now());
CREATE TABLE IF NOT EXISTS admission.arrivals (
  scan bigint PRIMARY KEY REFERENCES admission.scans (sequence) DEFERRABLE INITIALLY DEFERRED,
  id_number bytea NOT NULL, sitting bytea NOT NULL, round integer NOT NULL, room bytea NOT NULL,
  local_time text NOT NULL, time_zone text NOT NULL, door text NOT NULL,
  UNIQUE (id_number, sitting, round));
CREATE INDEX IF NOT EXISTS arrivals_sitting ON admission.arrivals (sitting);
CREATE TABLE IF NOT EXISTS admission.voids (
  arrival bigint PRIMARY KEY REFERENCES admission.arrivals (scan),
  scan bigint NOT NULL UNIQUE REFERENCES admission.scans (sequence));
-- An arrival a door recorded while it could not reach the server, delivered
-- after another door's arrival of the candidate: kept beside it, outside
-- the arrivals' key, for the office to settle.
CREATE TABLE IF NOT EXISTS admission.conflicts (
  scan bigint PRIMARY KEY REFERENCES admission.scans (sequence),
  standing bigint NOT NULL REFERENCES admission.arrivals (scan));

-- Each room's live arrivals in each sitting, kept as arrivals and voids are
-- made: every door reads its counts whenever any door admits, and counting
-- the arrivals themselves each time would keep a busy server counting. Made
-- once, from what is there, while no door may add to it.
DO $$
BEGIN
  IF to_regclass('admission.room_counts') IS NULL THEN
    LOCK TABLE admission.arrivals, admission.voids IN SHARE MODE;
    CREATE TABLE admission.room_counts (
      sitting bytea NOT NULL, room bytea NOT NULL, arrived bigint NOT NULL, PRIMARY KEY (sitting, room));
    INSERT INTO admission.room_counts (sitting, room, arrived)
      SELECT a.sitting, a.room, count(*) FROM admission.arrivals a
      WHERE NOT EXISTS (SELECT 1 FROM admission.voids v WHERE v.arrival = a.scan)
      GROUP BY a.sitting, a.room;
  END IF;
END $$;
CREATE OR REPLACE FUNCTION admission.count_arrival() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
BEGIN
  INSERT INTO room_counts AS c (sitting, room, arrived) VALUES (NEW.sitting, NEW.room, 1)
    ON CONFLICT (sitting, room) DO UPDATE SET arrived = c.arrived + 1;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION admission.count_void() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
BEGIN
  UPDATE room_counts c SET arrived = c.arrived - 1
    FROM arrivals a WHERE a.scan = NEW.arrival AND c.sitting = a.sitting AND c.room = a.room;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER count_arrival AFTER INSERT ON admission.arrivals
  FOR EACH ROW EXECUTE FUNCTION admission.count_arrival();
CREATE OR REPLACE TRIGGER count_void AFTER INSERT ON admission.voids
  FOR EACH ROW EXECUTE FUNCTION admission.count_void();

-- A scan's identity is settled by one transaction at a time: a door's
-- commit that outlived the door's wait (its packets late, its reply lost)
-- and the delivery of the same scan from the door's file may meet, and the
-- second must see what the first did. In READ COMMITTED each statement after
-- the lock sees the other's commit.
CREATE OR REPLACE FUNCTION admission.one_scan_at_a_time(p_scan uuid) RETURNS void
  LANGUAGE sql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
  SELECT pg_advisory_xact_lock(1096043329, hashtext(p_scan::text));
$$;

-- An arrival, unless one stands; then the one that stands. The insert waits
-- for a door committing the same key and then does nothing; the select after
-- it is a statement of its own, with a snapshot that sees that door's row.
CREATE OR REPLACE FUNCTION admission.admit(p_scan uuid, p_token text, p_id bytea, p_sitting bytea,
    p_room bytea, p_local text, p_zone text, p_door text, p_desk text)
  RETURNS TABLE (o_admitted boolean, o_sequence bigint, o_local text, o_zone text, o_door text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
DECLARE
  v_sequence bigint;
  v_verdict integer;
  v_round integer;
BEGIN
  PERFORM one_scan_at_a_time(p_scan);
  SELECT s.sequence, s.verdict INTO v_sequence, v_verdict FROM scans s WHERE s.scan_id = p_scan;
  IF FOUND AND v_verdict = 7 THEN
    RETURN QUERY SELECT true, a.scan, a.local_time, a.time_zone, a.door FROM arrivals a WHERE a.scan = v_sequence;
    RETURN;
  END IF;
  IF v_sequence IS NULL THEN
    FOR attempt IN 1..3 LOOP
      SELECT count(*) INTO v_round FROM voids v JOIN arrivals a ON a.scan = v.arrival
        WHERE a.id_number = p_id AND a.sitting = p_sitting;
      v_sequence := nextval('admission.scans_sequence_seq');
      INSERT INTO arrivals (scan, id_number, sitting, round, room, local_time, time_zone, door)
        VALUES (v_sequence, p_id, p_sitting, v_round, p_room, p_local, p_zone, p_door)
        ON CONFLICT DO NOTHING;
      IF FOUND THEN
        INSERT INTO scans (sequence, scan_id, verdict, token, id_number, sitting, room, local_time, time_zone, door, desk)
          VALUES (v_sequence, p_scan, 7, p_token, p_id, p_sitting, p_room, p_local, p_zone, p_door, p_desk);
        PERFORM pg_notify('admission_arrivals', '');
        RETURN QUERY SELECT true, v_sequence, p_local, p_zone, p_door;
        RETURN;
      END IF;
      EXIT WHEN EXISTS (SELECT 1 FROM arrivals a WHERE a.id_number = p_id AND a.sitting = p_sitting
                          AND NOT EXISTS (SELECT 1 FROM voids v WHERE v.arrival = a.scan));
    END LOOP;
    INSERT INTO scans (scan_id, verdict, token, id_number, sitting, room, local_time, time_zone, door, desk)
      VALUES (p_scan, 4, p_token, p_id, p_sitting, p_room, p_local, p_zone, p_door, p_desk);
    PERFORM pg_notify('admission_arrivals', '');
  END IF;
  RETURN QUERY SELECT false, a.scan, a.local_time, a.time_zone, a.door FROM arrivals a
    WHERE a.id_number = p_id AND a.sitting = p_sitting
      AND NOT EXISTS (SELECT 1 FROM voids v WHERE v.arrival = a.scan)
    ORDER BY a.scan LIMIT 1;
END $$;

-- An arrival a door recorded offline, delivered now: an arrival unless one
-- stands, else a conflict kept beside the one that stands. Delivered again
-- (a reply lost), it adds nothing and says what it did the first time.
CREATE OR REPLACE FUNCTION admission.deliver(p_scan uuid, p_token text, p_id bytea, p_sitting bytea,
    p_room bytea, p_local text, p_zone text, p_door text, p_desk text)
  RETURNS TABLE (o_outcome text, o_sequence bigint, o_local text, o_zone text, o_door text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
DECLARE
  v_sequence bigint;
  v_verdict integer;
  v_admitted boolean;
BEGIN
  PERFORM one_scan_at_a_time(p_scan);
  SELECT s.sequence, s.verdict INTO v_sequence, v_verdict FROM scans s WHERE s.scan_id = p_scan;
  IF FOUND AND EXISTS (SELECT 1 FROM conflicts c WHERE c.scan = v_sequence) THEN
    RETURN QUERY SELECT 'conflict', a.scan, a.local_time, a.time_zone, a.door
      FROM conflicts c JOIN arrivals a ON a.scan = c.standing WHERE c.scan = v_sequence;
    RETURN;
  END IF;
  IF FOUND AND v_verdict = 7 THEN
    RETURN QUERY SELECT 'admitted', v_sequence, p_local, p_zone, p_door;
    RETURN;
  END IF;
  -- Kept already as refused: the door's own commit of this scan reached the
  -- server after another door's arrival, and its reply never reached the
  -- door, which gave up waiting and showed a pass.
  IF NOT FOUND THEN
    SELECT r.o_admitted, r.o_sequence INTO v_admitted, v_sequence
      FROM admit(p_scan, p_token, p_id, p_sitting, p_room, p_local, p_zone, p_door, p_desk) r;
    IF v_admitted THEN
      RETURN QUERY SELECT 'admitted', v_sequence, p_local, p_zone, p_door;
      RETURN;
    END IF;
  END IF;
  -- The door showed this scan green: it stays a pass, beside the arrival
  -- that stands.
  UPDATE scans SET verdict = 7 WHERE scan_id = p_scan RETURNING sequence INTO v_sequence;
  IF v_sequence IS NULL THEN
    RAISE EXCEPTION 'the delivered scan was not kept' USING ERRCODE = 'XX000';
  END IF;
  INSERT INTO conflicts (scan, standing)
    SELECT v_sequence, a.scan FROM arrivals a
    WHERE a.id_number = p_id AND a.sitting = p_sitting
      AND NOT EXISTS (SELECT 1 FROM voids v WHERE v.arrival = a.scan)
    ORDER BY a.scan LIMIT 1;
  PERFORM pg_notify('admission_arrivals', '');
  RETURN QUERY SELECT 'conflict', a.scan, a.local_time, a.time_zone, a.door
    FROM conflicts c JOIN arrivals a ON a.scan = c.standing WHERE c.scan = v_sequence;
END $$;

-- A refused scan. An arrival or a void goes through its own function.
CREATE OR REPLACE FUNCTION admission.keep_scan(p_scan uuid, p_verdict integer, p_token text, p_id bytea,
    p_sitting bytea, p_room bytea, p_local text, p_zone text, p_door text, p_desk text)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
BEGIN
  IF p_verdict IN (7, 9) THEN
    RAISE EXCEPTION 'an arrival or a void is not a refused scan' USING ERRCODE = '22023';
  END IF;
  INSERT INTO scans (scan_id, verdict, token, id_number, sitting, room, local_time, time_zone, door, desk)
    VALUES (p_scan, p_verdict, p_token, p_id, p_sitting, p_room, p_local, p_zone, p_door, p_desk)
    ON CONFLICT (scan_id) DO NOTHING;
  -- Told too: the overview shows each door's last scan, whatever its verdict.
  IF FOUND THEN
    PERFORM pg_notify('admission_arrivals', '');
  END IF;
END $$;

-- Voids one arrival, keeping the void as a scan of its own; nothing when it
-- is voided already. For the functions below only.
CREATE OR REPLACE FUNCTION admission.void_one(p_arrival bigint, p_scan uuid, p_desk text,
    p_local text, p_zone text, p_door text)
  RETURNS TABLE (o_arrival bigint, o_id bytea, o_sitting bytea, o_room bytea, o_local text, o_zone text, o_door text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
DECLARE
  v_void bigint;
BEGIN
  INSERT INTO scans (scan_id, verdict, token, id_number, sitting, room, local_time, time_zone, door, desk)
    SELECT p_scan, 9, '', a.id_number, a.sitting, a.room, p_local, p_zone, p_door, p_desk
    FROM arrivals a WHERE a.scan = p_arrival
    RETURNING sequence INTO v_void;
  INSERT INTO voids (arrival, scan) VALUES (p_arrival, v_void) ON CONFLICT DO NOTHING;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'voided already' USING ERRCODE = '23505';
  END IF;
  PERFORM pg_notify('admission_arrivals', '');
  RETURN QUERY SELECT a.scan, a.id_number, a.sitting, a.room, a.local_time, a.time_zone, a.door
    FROM arrivals a WHERE a.scan = p_arrival;
END $$;

-- The door's undo: the latest live arrival this desk admitted through this login.
CREATE OR REPLACE FUNCTION admission.void_latest(p_scan uuid, p_desk text, p_local text, p_zone text, p_door text)
  RETURNS TABLE (o_arrival bigint, o_id bytea, o_sitting bytea, o_room bytea, o_local text, o_zone text, o_door text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
DECLARE
  v_arrival bigint;
BEGIN
  SELECT v.arrival INTO v_arrival FROM voids v JOIN scans s ON s.sequence = v.scan WHERE s.scan_id = p_scan;
  IF NOT FOUND THEN
    SELECT a.scan INTO v_arrival FROM arrivals a JOIN scans s ON s.sequence = a.scan
      WHERE s.desk = p_desk AND s.login = session_user
        AND NOT EXISTS (SELECT 1 FROM voids v WHERE v.arrival = a.scan)
      ORDER BY a.scan DESC LIMIT 1;
    IF NOT FOUND THEN
      RETURN;
    END IF;
    RETURN QUERY SELECT * FROM void_one(v_arrival, p_scan, p_desk, p_local, p_zone, p_door);
    RETURN;
  END IF;
  RETURN QUERY SELECT a.scan, a.id_number, a.sitting, a.room, a.local_time, a.time_zone, a.door
    FROM arrivals a WHERE a.scan = v_arrival;
END $$;

-- The office's void of any arrival.
CREATE OR REPLACE FUNCTION admission.void_arrival(p_arrival bigint, p_scan uuid, p_local text, p_zone text,
    p_door text)
  RETURNS TABLE (o_arrival bigint, o_id bytea, o_sitting bytea, o_room bytea, o_local text, o_zone text, o_door text)
  LANGUAGE sql SECURITY DEFINER SET search_path = admission, pg_temp AS $$
  SELECT * FROM void_one(p_arrival, p_scan, '', p_local, p_zone, p_door);
$$;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'admission_door') THEN
    CREATE ROLE admission_door NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'admission_admin') THEN
    CREATE ROLE admission_admin NOLOGIN;
  END IF;
END $$;
GRANT admission_door TO admission_admin;
REVOKE ALL ON SCHEMA admission FROM PUBLIC;
GRANT USAGE ON SCHEMA admission TO admission_door, admission_admin;
REVOKE ALL ON ALL TABLES IN SCHEMA admission FROM PUBLIC, admission_door, admission_admin;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA admission FROM PUBLIC, admission_door, admission_admin;
GRANT SELECT ON admission.layout, admission.arrivals, admission.voids, admission.room_counts TO admission_door;
GRANT SELECT ON ALL TABLES IN SCHEMA admission TO admission_admin;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA admission FROM PUBLIC;
GRANT EXECUTE ON FUNCTION admission.admit(uuid, text, bytea, bytea, bytea, text, text, text, text),
  admission.keep_scan(uuid, integer, text, bytea, bytea, bytea, text, text, text, text),
  admission.void_latest(uuid, text, text, text, text),
  admission.deliver(uuid, text, bytea, bytea, bytea, text, text, text, text) TO admission_door;
GRANT EXECUTE ON FUNCTION admission.void_arrival(bigint, uuid, text, text, text) TO admission_admin;
)SQL";

// The length goes along with the pointer, so a zero byte inside a fingerprint does not end the
// value early.
ServerValue bytesOf(const QByteArray& bytes) { return ServerValue::data({bytes.constData(), static_cast<size_t>(bytes.size())}); }

// What the schema holds of ours. False with `error` said.
bool readKept(ServerSession& session, const QByteArray& fingerprint, ServerSession::Deadline deadline,
              bool* found, Refusal* refusal, ServerError* error)
{
    *found = false;
    // The catalogue is asked before the table itself. A select from a missing table would fail,
    // and in PostgreSQL a failed statement aborts the transaction in which initialise still has to
    // run the script; pg_tables simply counts nothing when the schema or the tables are absent.
    std::optional<PgResult> tables = session.run(
        "SELECT count(*) FILTER (WHERE tablename = 'layout'), count(*) FROM pg_tables"
        " WHERE schemaname = 'admission' AND tablename IN ('layout', 'scans', 'arrivals', 'voids', 'conflicts', 'room_counts')",
        {}, deadline, error);
    if (!tables)
        return false;
    // The first count is of the layout table alone, the second of all six names together. An empty
    // database gives 0 and 0 and may be set up; 0 and 2, say a "scans" and a "voids" without a
    // layout, means the names are taken by someone else; 1 or more in the first leads on to
    // reading the row.
    const bool hasLayout = integerValue(tables->get(), 0, 0) > 0;
    const long long ours = integerValue(tables->get(), 0, 1);
    if (!hasLayout) {
        if (ours > 0)
            *refusal = {Refusal::Kind::OtherProgram, {}};
        // True means only that the question was answered. The caller must look at `refusal` too,
        // and with none set and `found` false the schema is free for the script.
        return true;
    }
    // Kept apart from the caller's `error`, so that a failure which turns out to be a refusal is
    // not reported as an error as well.
    ServerError readError;
    std::optional<PgResult> kept = session.run(
        "SELECT program, version::text, fingerprint FROM admission.layout", {}, deadline, &readError);
    // Inside initialise this failure has already aborted the transaction. That does no harm, since
    // both ways out of this block, a refusal or an error, end there in a rollback.
    if (!kept) {
        // Columns of other names: a table "layout" of someone else's.
        if (readError.kind == ServerError::Kind::Statement && readError.sqlState == QStringLiteral("42703")) {
            *refusal = {Refusal::Kind::OtherProgram, {}};
            return true;
        }
        *error = readError;
        return false;
    }
    const PGresult* rows = kept->get();
    // The table is keyed by program, so it may hold rows of others: they are passed over, and our
    // row decides wherever it stands. If no row is ours, the loop runs out and the table is
    // refused as another program's.
    for (int row = 0; row < PQntuples(rows); ++row) {
        if (textValue(rows, row, 0) != QString::fromLatin1(kProgram))
            continue;
        *found = true;
        const long long version = integerValue(rows, row, 1);
        // The version must match exactly, older or newer alike, for nothing here converts one
        // layout into another. It is compared before the fingerprint, so a database that differs
        // in both is reported as an unknown layout.
        if (version != kVersion)
            *refusal = {Refusal::Kind::UnknownLayout, QString::number(version)};
        else if (byteaValue(rows, row, 2) != fingerprint)
            *refusal = {Refusal::Kind::OtherRegister, {}};
        return true;
    }
    *refusal = {Refusal::Kind::OtherProgram, {}};
    return true;
}

}  // namespace

// The words a person at the door or the command line reads. Only UnknownLayout and NotPermitted
// use `detail`: the version found, and the server's own message. A detail of "3" thus appears as
// the version in the sentence.
QString describe(const Refusal& refusal)
{
    using Kind = Refusal::Kind;
    // There is no default label, so a compiler that warns of unhandled enumerators can point here
    // when a Kind is added; the return after the switch covers a value outside the enum.
    switch (refusal.kind) {
    case Kind::None:
        return {};
    // Set by check only. To initialise, absent tables are the ordinary starting point and no
    // refusal.
    case Kind::NotInitialised:
        return QStringLiteral(u"服务器上还没有签到用的表；请先运行 admission-register server init");
    case Kind::OtherProgram:
        return QStringLiteral(u"这个数据库的 admission 模式里已有别的程序的同名表，没有改动它们；"
                              u"请换一个数据库");
    case Kind::UnknownLayout:
        return QStringLiteral(u"服务器上签到表的格式（版本 %1）是本程序不认识的；请用与服务器相配的版本")
            .arg(refusal.detail);
    case Kind::OtherRegister:
        return QStringLiteral(u"服务器上的签到记录属于另一份名册（考生的身份证号、准考证号或考试时间不同），"
                              u"什么也没有记下；请换回服务器所用的名册");
    case Kind::NotPermitted:
        return QStringLiteral(u"这个登录名没有签到的权限（需要 GRANT admission_door）：%1").arg(refusal.detail);
    }
    return {};
}

// Sets up the database, or runs the script again over a layout that is already ours. On false,
// either `refusal` or `error` says why. `refusal` is written only when something is refused and is
// tested below, so it must come in empty: one left from an earlier call would stop this one.
bool initialise(ServerSession& session, const QByteArray& fingerprint, Refusal* refusal, ServerError* error)
{
    const ServerSession::Deadline deadline = ServerSession::after(kInitWait);
    // One transaction: what is found and what is made are one moment's; a
    // refusal or a failure leaves the database as it was.
    if (!session.execute("BEGIN ISOLATION LEVEL SERIALIZABLE", deadline, error))
        return false;
    // The rollback's own error is dropped, so the caller still sees the failure or refusal that
    // led here. If the connection is gone, the server discards the uncommitted transaction by
    // itself. It returns false so that each early exit is a single statement.
    const auto rollBack = [&] {
        ServerError ignored;
        session.execute("ROLLBACK", deadline, &ignored);
        return false;
    };
    bool found = false;
    // Both halves are needed: readKept also returns true when it has found a refusal, and going on
    // then would run the script over another program's tables or another register's arrivals.
    if (!readKept(session, fingerprint, deadline, &found, refusal, error) || *refusal)
        return rollBack();
    // Run even when the layout was found, which renews functions, triggers and grants and leaves
    // the rows alone. CREATE TABLE IF NOT EXISTS skips a table that exists, so a changed column
    // would not reach it; such a change needs a new kVersion. An arrival's round is the number of
    // voids before it: first 0, then 1 after a void. Two doors admitting at once both try round 0,
    // the unique key lets one in, and the other's scan is kept with verdict 4. Verdicts 7 and 9
    // mark arrivals and voids, and must agree with what the doors send.
    if (!session.execute(kScript, deadline, error))
        return rollBack();
    // Skipped when the row is there, since a second one would break the primary key on program.
    // The version is passed as text and cast to the column's integer. Coming in the same
    // transaction as the tables, the row is never missing from a layout made here, which is why a
    // layout table without it is taken for someone else's.
    if (!found &&
        !session.run("INSERT INTO admission.layout (program, version, fingerprint) VALUES ($1, $2::integer, $3)",
                     {ServerValue::text(QString::fromLatin1(kProgram)), ServerValue::text(QString::number(kVersion)),
                      bytesOf(fingerprint)},
                     deadline, error))
        return rollBack();
    // Nothing made above is visible to other connections until this succeeds, and a serializable
    // transaction may still be turned down here. If the reply is lost the outcome is unknown, but
    // initialise can be run again: it either starts afresh or finds the row and leaves out the
    // insert.
    return session.execute("COMMIT", deadline, error);
}

// Says whether a register may use this server, with one select and no transaction of its own. It
// can therefore let the select fail and learn from the SQLSTATE what is wrong, where readKept has
// to ask the catalogue first. As in initialise, `refusal` and `error` are written only when they
// apply.
bool check(ServerSession& session, const QByteArray& fingerprint, ServerSession::Deadline deadline,
           Refusal* refusal, ServerError* error)
{
    ServerError readError;
    std::optional<PgResult> kept = session.run(
        "SELECT version::text, fingerprint FROM admission.layout WHERE program = $1",
        {ServerValue::text(QString::fromLatin1(kProgram))}, deadline, &readError);
    if (!kept) {
        const QString state = readError.sqlState;
        // PostgreSQL's codes for an undefined table and an invalid schema name: either way there
        // is no layout to read yet.
        if (state == QStringLiteral("42P01") || state == QStringLiteral("3F000")) {
            *refusal = {Refusal::Kind::NotInitialised, {}};
            return false;
        }
        // Insufficient privilege. The script takes the schema from PUBLIC and grants its use, and
        // the reading of layout, to admission_door and admission_admin, so a login with neither
        // role is normally stopped at this first select. The server's message goes along as the
        // detail for describe.
        if (state == QStringLiteral("42501")) {
            *refusal = {Refusal::Kind::NotPermitted, readError.message};
            return false;
        }
        // An undefined column: a table named layout is there, but not with our columns. readKept
        // draws the same conclusion from this code.
        if (state == QStringLiteral("42703")) {
            *refusal = {Refusal::Kind::OtherProgram, {}};
            return false;
        }
        *error = readError;
        // Whatever else went wrong, a lost connection or a passed deadline among them, stays an
        // error with `refusal` untouched, so that the caller can tell an outage from a server that
        // must not be used.
        return false;
    }
    if (PQntuples(kept->get()) == 0) {
        *refusal = {Refusal::Kind::OtherProgram, {}};
        return false;
    }
    // The first row is enough, as program is the table's primary key. Here too the version comes
    // before the fingerprint.
    if (const long long version = integerValue(kept->get(), 0, 0); version != kVersion) {
        *refusal = {Refusal::Kind::UnknownLayout, QString::number(version)};
        return false;
    }
    // A byte for byte comparison with the fingerprint stored when the server was set up.
    // Initialising again does not replace it: readKept refuses a different one before anything is
    // written.
    if (byteaValue(kept->get(), 0, 1) != fingerprint) {
        *refusal = {Refusal::Kind::OtherRegister, {}};
        return false;
    }
    return true;
}

}  // namespace server_layout
