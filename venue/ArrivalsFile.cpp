/*
 * Keeps a venue's door scans in an SQLite file that several processes may use at once. Each scan
 * is appended to a log; an admission adds an arrival pointing at its scan, and an undo adds a void
 * pointing at the arrival, so nothing is deleted and an arrival is live while no void names it.
 * open() must succeed first: it makes the file or proves that it belongs to this register. Changes
 * then run in a transaction that takes the write lock before reading. An id held in undeliveredId_
 * during a call makes insertScan queue that scan for the server too.
 */
#include "venue/ArrivalsFile.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>

namespace {

// "ATKA": an arrivals file of ours, told apart from a register ("ATKT") and
// from any other SQLite file.
constexpr int kApplicationId = 0x41544B41;
// checkKept accepts exactly this number, so raising it makes files already written unreadable
// unless that check is changed as well.
constexpr int kFormatVersion = 1;
// Doors that scan at the same moment wait for each other this long at most;
// a commit takes milliseconds.
constexpr int kBusyMilliseconds = 10000;

// The round lets a candidate arrive again after an undo: the first arrival has round 0, and after
// one void the next has round 1. The unique key thus still refuses two arrivals in the same round.
// In voids, the primary key allows an arrival to be undone only once.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS about (key TEXT PRIMARY KEY, value BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS scans (sequence INTEGER PRIMARY KEY AUTOINCREMENT, verdict INTEGER NOT NULL,"
    " token BLOB NOT NULL, id_number BLOB NOT NULL, sitting BLOB NOT NULL, room BLOB NOT NULL,"
    " local_time BLOB NOT NULL, time_zone BLOB NOT NULL, door BLOB NOT NULL, desk BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS arrivals (scan INTEGER PRIMARY KEY REFERENCES scans (sequence),"
    " id_number BLOB NOT NULL, sitting BLOB NOT NULL, round INTEGER NOT NULL,"
    " UNIQUE (id_number, sitting, round));"
    "CREATE INDEX IF NOT EXISTS arrivals_sitting ON arrivals (sitting);"
    "CREATE TABLE IF NOT EXISTS voids (arrival INTEGER PRIMARY KEY REFERENCES arrivals (scan),"
    " scan INTEGER NOT NULL UNIQUE REFERENCES scans (sequence));";

// A condition to be joined into a larger query, which must name the arrivals table "a".
constexpr const char* kLive = "a.scan NOT IN (SELECT arrival FROM voids)";

// Made when a door first keeps a scan for a server it cannot reach; a file
// of a door that never had a server has none.
constexpr const char* kOutbox =
    "CREATE TABLE IF NOT EXISTS outbox (scan INTEGER PRIMARY KEY REFERENCES scans (sequence),"
    " scan_id TEXT NOT NULL UNIQUE, delivered INTEGER NOT NULL DEFAULT 0)";

std::string utf8(const QString& text) { return text.toStdString(); }

// The length is passed along because the bytes are a view and need not end in a zero. The QString
// holds its own copy, so it outlasts the row.
QString fromUtf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The scan of a row whose columns from `first` on are the scans table's
// verdict, token, id_number, sitting, room, local_time, time_zone, door, desk.
ScanEntry entryAt(Statement& row, int first)
{
    ScanEntry entry;
    entry.verdict = static_cast<Verdict>(row.columnInt(first));
    entry.token = fromUtf8(row.columnBytes(first + 1));
    entry.idNumber = Text::fromBytes(row.columnBytes(first + 2));
    entry.sitting = Text::fromBytes(row.columnBytes(first + 3));
    entry.room = Text::fromBytes(row.columnBytes(first + 4));
    entry.time = {fromUtf8(row.columnBytes(first + 5)), fromUtf8(row.columnBytes(first + 6))};
    entry.door = fromUtf8(row.columnBytes(first + 7));
    entry.desk = fromUtf8(row.columnBytes(first + 8));
    return entry;
}

// The values a statement binds, kept until it has stepped: the store binds
// without copying, so each stays where it was put (a deque, not a vector,
// whose growth would move a short string's bytes).
class Bound {
public:
    // Parameters are numbered in the order of the calls, starting at ?1, so the calls must follow
    // the SQL. The object has to live until the statement has stepped, because it owns the bound
    // bytes.
    explicit Bound(Statement& statement) : statement_(statement) {}
    Bound& blob(std::string bytes)
    {
        values_.push_back(std::move(bytes));
        // After one failed bind ok_ stays false and later binds are skipped, so a chain needs a
        // single check at its end.
        ok_ = ok_ && statement_.bindBlob(++index_, values_.back());
        return *this;
    }
    Bound& blob(TextView text) { return blob(std::string(text.bytes())); }
    Bound& integer(long long value)
    {
        ok_ = ok_ && statement_.bindInt(++index_, value);
        return *this;
    }
    // Also false when the statement itself could not be prepared, which spares callers a separate
    // test.
    bool ok() const { return ok_ && static_cast<bool>(statement_); }

private:
    Statement& statement_;
    std::deque<std::string> values_ = {};
    int index_ = 0;
    bool ok_ = true;
};

// Gives no value when the SQL cannot be prepared, when the step fails and when there is no row;
// the database's error tells a failure apart.
std::optional<long long> singleInteger(Database& database, const char* sql)
{
    Statement statement(database, sql);
    if (!statement || statement.step() != Statement::Step::Row)
        return std::nullopt;
    return statement.columnInt(0);
}

// Runs a statement that SQLite answers "busy" without waiting for the busy
// timeout: a change of journal mode while another door's connection is
// making or opening the file, which SQLite refuses at once rather than risk
// a deadlock. Tried again until the same timeout has passed.
bool executeWhenFree(Database& database, const char* sql)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (database.execute(sql))
            return true;
        // The low byte is SQLite's primary result code, so extended forms of busy count too: 517
        // (0x205) becomes 5, SQLITE_BUSY. On giving up, the error is left in place for the caller
        // to describe.
        if ((database.error().code & 0xFF) != SQLITE_BUSY || waited.elapsed() > kBusyMilliseconds)
            return false;
        database.clearError();
        sqlite3_sleep(5);
    }
}

// Returns true for a regular file and for no file at all, with `missing` telling which. Every
// other stat error, such as a directory that may not be searched, is a failure, so it is not
// mistaken for a file that can be made.
bool isRegularOrMissing(const QByteArray& path, bool* missing, QString* reason)
{
    struct stat info {};
    *missing = false;
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT) {
            *missing = true;
            return true;
        }
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // stat follows symbolic links, so a link to a regular file passes here; the later opening with
    // SQLITE_OPEN_NOFOLLOW is what refuses it.
    if (!S_ISREG(info.st_mode)) {
        *reason = QStringLiteral(u"不是普通文件");
        return false;
    }
    return true;
}

// Makes the file, empty and private, unless it is there. Several processes
// may do this at once: O_CREAT without O_EXCL makes it once and opens it for
// every one. SQLite gives its -wal and -shm files the file's own mode.
bool makePrivateFile(const QByteArray& path, QString* reason)
{
    // There is no O_TRUNC, so a file another door has made meanwhile keeps its content. The mode
    // 0600 applies only when this call creates the file.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

QString describe(const ArrivalsProblem& problem)
{
    using Kind = ArrivalsProblem::Kind;
    // There is no default case, so a compiler that checks enum switches can point out a new kind
    // without a message.
    switch (problem.kind) {
    case Kind::None:
        return {};
    case Kind::Missing:
        return QStringLiteral(u"%1：还没有签到记录").arg(problem.file);
    case Kind::CannotOpen:
        // Both values go into one arg() call, which replaces them together. With chained calls, a
        // "%2" inside the file name would be taken for the second placeholder.
        return QStringLiteral(u"%1：无法打开签到记录：%2").arg(problem.file, problem.reason);
    case Kind::NotArrivals:
        return QStringLiteral(u"%1：这个文件不是签到记录，没有改动它；请把它移走或改名").arg(problem.file);
    case Kind::Damaged:
        return QStringLiteral(u"%1：签到记录已损坏（%2），没有改动它；请保留它交给技术人员，"
                              u"并把它移走后重新开始签到")
            .arg(problem.file, problem.reason);
    case Kind::OtherRegister:
        return QStringLiteral(u"%1：这份签到记录属于另一份名册（考生的身份证号、准考证号或考试时间不同），"
                              u"没有改动它；请换回签到时用的名册，或把签到记录移走后重新开始签到")
            .arg(problem.file);
    }
    return {};
}

// The ending is matched in any letter case: "hall.EDB" gives "hall.arrivals", while "hall.db" has
// nothing removed and gives "hall.db.arrivals".
QString ArrivalsFile::pathFor(const QString& registerPath)
{
    static const QString edb = QStringLiteral(".edb");
    QString path = registerPath;
    if (path.endsWith(edb, Qt::CaseInsensitive))
        path.chop(edb.size());
    return path + QStringLiteral(".arrivals");
}

// Goes from the cheapest test to the strictest, and nothing is written to a file with tables in it
// until checkKept has accepted it. On false, `problem` holds the kind for describe(), and a
// database opened on the way is closed again.
bool ArrivalsFile::open(const QString& path, const QByteArray& fingerprint, Opening opening,
                        ArrivalsProblem* problem)
{
    using Kind = ArrivalsProblem::Kind;
    path_ = path;
    *problem = {Kind::None, path, {}};
    const QByteArray encoded = QFile::encodeName(path);
    bool missing = false;
    if (!isRegularOrMissing(encoded, &missing, &problem->reason)) {
        problem->kind = Kind::CannotOpen;
        return false;
    }
    if (missing && opening == Opening::ExistingOnly) {
        problem->kind = Kind::Missing;
        return false;
    }
    if (missing && !makePrivateFile(encoded, &problem->reason)) {
        problem->kind = Kind::CannotOpen;
        return false;
    }
    // SQLITE_OPEN_CREATE is left out, so SQLite never makes the file itself; it exists by now with
    // the private mode given above.
    database_ = Database::open(encoded.constData(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    if (!database_ || !database_.waitWhenBusy(kBusyMilliseconds)) {
        problem->kind = Kind::CannotOpen;
        problem->reason = ::describe(database_.error());
        database_.close();
        return false;
    }
    // An empty file is one being made (by this process or another at the
    // same moment); anything else must prove to be ours before it is written.
    const std::optional<long long> tables = singleInteger(database_, "SELECT count(*) FROM sqlite_master");
    if (!tables) {
        const int code = database_.error().code & 0xFF;
        // SQLite reads the file only at the first query, so a file in another format shows itself
        // here and not when it is opened.
        problem->kind = code == SQLITE_NOTADB ? Kind::NotArrivals : Kind::Damaged;
        problem->reason = ::describe(database_.error());
        database_.close();
        return false;
    }
    const bool opened = *tables == 0 ? prepareNew(fingerprint, problem) : checkKept(fingerprint, problem);
    if (!opened)
        database_.close();
    return opened;
}

// Several doors may reach this for the same empty file. The first to get the write lock fills it;
// the others find its tables and go on to checkKept, so a door with a different register is turned
// away there.
bool ArrivalsFile::prepareNew(const QByteArray& fingerprint, ArrivalsProblem* problem)
{
    using Kind = ArrivalsProblem::Kind;
    // WAL first, outside a transaction as SQLite asks; it is the file's
    // mode from then on. Whoever comes second finds it set.
    const bool set =
        executeWhenFree(database_, "PRAGMA journal_mode = WAL") && database_.execute("PRAGMA synchronous = FULL");
    if (!set) {
        problem->kind = Kind::CannotOpen;
        problem->reason = ::describe(database_.error());
        return false;
    }
    {
        // One writer at a time: the first to get here makes the tables and
        // keeps its fingerprint; any other then finds them.
        Transaction transaction(database_, Transaction::Lock::Immediate);
        // Counted again because the count in open() was made without the lock, and another door
        // may have made the tables since.
        const std::optional<long long> tables = singleInteger(database_, "SELECT count(*) FROM sqlite_master");
        if (!transaction || !tables) {
            problem->kind = Kind::CannotOpen;
            problem->reason = ::describe(database_.error());
            return false;
        }
        if (*tables == 0) {
            // Both numbers are stored in the database header and belong to the transaction, so
            // they appear together with the tables and the fingerprint or not at all.
            const std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                        "; PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
            // Declared empty and filled inside the chain, because the INSERT can be prepared only
            // once the schema before it has created the table.
            Statement keep;
            const bool made = database_.execute(pragmas.c_str()) && database_.execute(kSchema) &&
                              (keep = Statement(database_, "INSERT INTO about VALUES ('fingerprint', ?1)")) &&
                              keep.bindBlob(1, std::string_view(fingerprint.constData(),
                                                                static_cast<size_t>(fingerprint.size()))) &&
                              keep.step() == Statement::Step::Done;
            // Finished before the commit, so that no statement is still open on the tables when
            // the transaction ends.
            keep = Statement();
            if (!made || !transaction.commit()) {
                problem->kind = Kind::CannotOpen;
                problem->reason = ::describe(database_.error());
                return false;
            }
            return true;
        }
    }
    return checkKept(fingerprint, problem);
}

// Reads everything before it changes anything: the marks of the format, the state of the file,
// then the fingerprint. A foreign, damaged or mismatched file is therefore refused before the
// journal mode is touched.
bool ArrivalsFile::checkKept(const QByteArray& fingerprint, ArrivalsProblem* problem)
{
    using Kind = ArrivalsProblem::Kind;
    // Returns false so that a caller can report the failure and leave in one statement.
    const auto failedRead = [&] {
        problem->kind = Kind::Damaged;
        problem->reason = ::describe(database_.error());
        return false;
    };
    const std::optional<long long> id = singleInteger(database_, "PRAGMA application_id");
    const std::optional<long long> version = singleInteger(database_, "PRAGMA user_version");
    if (!id || !version)
        return failedRead();
    if (*id != kApplicationId || *version != kFormatVersion) {
        problem->kind = Kind::NotArrivals;
        return false;
    }
    {
        // quick_check gives the single row "ok" for a sound file and otherwise a row for each
        // finding. It does not compare indexes with their tables, which makes it faster than
        // integrity_check at each opening.
        Statement check(database_, "PRAGMA quick_check");
        if (!check)
            return failedRead();
        QStringList findings;
        for (Statement::Step step = check.step(); step == Statement::Step::Row; step = check.step())
            findings << fromUtf8(check.columnBytes(0));
        // The loop ends both at the last row and on a failed step; only the error tells them
        // apart.
        if (database_.error())
            return failedRead();
        if (findings != QStringList{QStringLiteral("ok")}) {
            problem->kind = Kind::Damaged;
            problem->reason = findings.mid(0, 3).join(QStringLiteral("; "));
            return false;
        }
    }
    Statement kept(database_, "SELECT value FROM about WHERE key = 'fingerprint'");
    if (!kept)
        return failedRead();
    // No row without an error means that the tables are there but the fingerprint is not, which
    // counts as damage and not as another register.
    if (kept.step() != Statement::Step::Row) {
        if (database_.error())
            return failedRead();
        problem->kind = Kind::Damaged;
        problem->reason = QStringLiteral(u"缺少名册的指纹");
        return false;
    }
    if (kept.columnBytes(0) != std::string_view(fingerprint.constData(), static_cast<size_t>(fingerprint.size()))) {
        problem->kind = Kind::OtherRegister;
        return false;
    }
    // The comparison above used bytes that belong to this statement, so it is released only now.
    // It must be released before the next line, as an open read stands in the way of a change of
    // journal mode.
    kept = Statement();
    // WAL is remembered by the file, but synchronous belongs to the connection and has to be set
    // at each opening.
    if (!executeWhenFree(database_, "PRAGMA journal_mode = WAL") || !database_.execute("PRAGMA synchronous = FULL")) {
        problem->kind = Kind::CannotOpen;
        problem->reason = ::describe(database_.error());
        return false;
    }
    return true;
}

// Looks through a read-only connection of its own and leaves database_ alone, so it needs no
// open() before it. Every obstacle gives the same empty result, whether a missing file, another
// format, a failed read or a different stamp.
std::optional<QByteArray> ArrivalsFile::keptSummary(const QString& path, const QByteArray& stamp)
{
    bool missing = false;
    QString reason;
    const QByteArray encoded = QFile::encodeName(path);
    if (!isRegularOrMissing(encoded, &missing, &reason) || missing)
        return std::nullopt;
    Database database = Database::open(encoded.constData(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
    if (!database || !database.waitWhenBusy(kBusyMilliseconds))
        return std::nullopt;
    const std::optional<long long> id = singleInteger(database, "PRAGMA application_id");
    if (!id || *id != kApplicationId)
        return std::nullopt;
    // Two subqueries in one SELECT give one row even when a key is absent, and both values come
    // from the same moment.
    Statement select(database, "SELECT (SELECT value FROM about WHERE key = 'register_stamp'),"
                               " (SELECT value FROM about WHERE key = 'register_summary')");
    if (!select || select.step() != Statement::Step::Row)
        return std::nullopt;
    if (select.columnBytes(0) != std::string_view(stamp.constData(), static_cast<size_t>(stamp.size())))
        return std::nullopt;
    const std::string_view summary = select.columnBytes(1);
    return QByteArray(summary.data(), static_cast<qsizetype>(summary.size()));
}

// Stamp and summary are replaced by one statement in one transaction, so keptSummary cannot find a
// new stamp beside an old summary.
bool ArrivalsFile::keepSummary(const QByteArray& stamp, const QByteArray& summary)
{
    database_.clearError();
    Transaction transaction(database_, Transaction::Lock::Immediate);
    Statement keep(database_, "INSERT OR REPLACE INTO about VALUES ('register_stamp', ?1), ('register_summary', ?2)");
    Bound bound(keep);
    bound.blob(stamp.toStdString()).blob(summary.toStdString());
    const bool kept = transaction && bound.ok() && keep.step() == Statement::Step::Done;
    keep = Statement();
    return kept && transaction.commit();
}

// Takes the error as well as reading it: a second call in a row gives the fallback text. That text
// also serves a failure for which the database recorded no error.
QString ArrivalsFile::lastError()
{
    const QString reason = ::describe(database_.error());
    database_.clearError();
    return reason.isEmpty() ? QStringLiteral(u"签到记录没有打开") : reason;
}

// Must run inside the caller's transaction, so that the scan, its outbox row and whatever the
// caller adds are kept or dropped together. On success last_insert_rowid() names the scan, which
// admit and voidLatest rely on.
bool ArrivalsFile::insertScan(const ScanEntry& entry)
{
    Statement insert(database_,
                     "INSERT INTO scans (verdict, token, id_number, sitting, room, local_time, time_zone, door, desk)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    Bound bound(insert);
    bound.integer(static_cast<long long>(entry.verdict))
        .blob(utf8(entry.token))
        .blob(TextView(entry.idNumber))
        .blob(TextView(entry.sitting))
        .blob(TextView(entry.room))
        .blob(utf8(entry.time.local))
        .blob(utf8(entry.time.zone))
        .blob(utf8(entry.door))
        .blob(utf8(entry.desk));
    if (!bound.ok() || insert.step() != Statement::Step::Done)
        return false;
    if (undeliveredId_.isEmpty())
        return true;
    // The outbox row's number is the scan's, so last_insert_rowid() still
    // names the scan for the statements after this one.
    if (!database_.execute(kOutbox))
        return false;
    // scan_id is unique, so an id already queued fails here, and the caller then leaves without
    // committing the scan.
    Statement outbox(database_, "INSERT INTO outbox (scan, scan_id) VALUES (last_insert_rowid(), ?1)");
    Bound id(outbox);
    id.blob(utf8(undeliveredId_));
    return id.ok() && outbox.step() == Statement::Step::Done;
}

// The id reaches insertScan through the member, so a second scan of an arrived candidate is queued
// as well. It is cleared afterwards, or later plain scans would be queued under the same id.
AdmitOutcome ArrivalsFile::admitUndelivered(const ScanEntry& entry, const QString& scanId)
{
    undeliveredId_ = scanId;
    AdmitOutcome outcome = admit(entry);
    undeliveredId_.clear();
    return outcome;
}

AdmitOutcome ArrivalsFile::admitCopy(const ScanEntry& entry)
{
    // In WAL mode a commit with synchronous NORMAL is written but not
    // synced; the next commit with FULL syncs it along with its own.
    // Setting it takes no lock and reads nothing: on an open file it does
    // not fail, and if it did the copy would simply be synced as the rest.
    const bool quick = database_.execute("PRAGMA synchronous = NORMAL");
    AdmitOutcome outcome = admit(entry);
    // Put back after admit has ended its transaction, since the level cannot change inside one.
    // The commits that follow on this connection count on FULL, so failing to restore it is
    // reported in place of admit's own outcome.
    if (quick && !database_.execute("PRAGMA synchronous = FULL"))
        outcome = {AdmitOutcome::Kind::Failed, std::nullopt, lastError()};
    return outcome;
}

bool ArrivalsFile::keepUndelivered(const ScanEntry& entry, const QString& scanId, QString* error)
{
    undeliveredId_ = scanId;
    const bool kept = keepScan(entry, error);
    undeliveredId_.clear();
    return kept;
}

// Lists the queued scans from the oldest on, so they can be sent in the order they were made.
// After a failed read the list may hold the rows that came before it.
bool ArrivalsFile::undelivered(std::vector<UndeliveredScan>* scans, QString* error)
{
    database_.clearError();
    scans->clear();
    const std::optional<long long> made =
        singleInteger(database_, "SELECT count(*) FROM sqlite_master WHERE name = 'outbox'");
    if (!made) {
        *error = lastError();
        return false;
    }
    // No outbox table means that no scan was ever queued, which is a success with an empty list.
    if (*made == 0)
        return true;
    Statement select(database_,
                     "SELECT s.sequence, o.scan_id, s.verdict, s.token, s.id_number, s.sitting, s.room, s.local_time,"
                     " s.time_zone, s.door, s.desk FROM outbox o JOIN scans s ON s.sequence = o.scan"
                     " WHERE o.delivered = 0 ORDER BY s.sequence");
    Statement::Step step;
    while ((step = select.step()) == Statement::Step::Row) {
        UndeliveredScan scan;
        scan.sequence = select.columnInt(0);
        scan.scanId = fromUtf8(select.columnBytes(1));
        scan.entry = entryAt(select, 2);
        scans->push_back(std::move(scan));
    }
    if (step == Statement::Step::Failed) {
        *error = lastError();
        return false;
    }
    return true;
}

bool ArrivalsFile::markDelivered(long long sequence, QString* error)
{
    database_.clearError();
    // The row stays in the outbox with its flag set, so its scan_id remains taken. Marking a scan
    // twice, or one that was never queued, changes nothing further and still returns true as long
    // as the table exists.
    Statement mark(database_, "UPDATE outbox SET delivered = 1 WHERE scan = ?1");
    Bound bound(mark);
    bound.integer(sequence);
    if (bound.ok() && mark.step() == Statement::Step::Done)
        return true;
    *error = lastError();
    return false;
}

// An empty result has two meanings, and `read` tells them apart: true when there is no live
// arrival, false when the query failed. admit must know the difference, or a failed read would let
// a candidate in twice.
std::optional<KeptArrival> ArrivalsFile::readLive(TextView idNumber, TextView sitting, bool* read)
{
    const std::string sql = std::string("SELECT s.sequence, s.local_time, s.time_zone, s.door FROM arrivals a"
                                        " JOIN scans s ON s.sequence = a.scan"
                                        " WHERE a.id_number = ?1 AND a.sitting = ?2 AND ") +
                            kLive + " ORDER BY a.scan LIMIT 1";
    Statement select(database_, sql.c_str());
    Bound bound(select);
    bound.blob(idNumber).blob(sitting);
    *read = false;
    if (!bound.ok())
        return std::nullopt;
    const Statement::Step step = select.step();
    if (step == Statement::Step::Failed)
        return std::nullopt;
    *read = true;
    if (step == Statement::Step::Done)
        return std::nullopt;
    return KeptArrival{select.columnInt(0), {fromUtf8(select.columnBytes(1)), fromUtf8(select.columnBytes(2))},
                       fromUtf8(select.columnBytes(3))};
}

// Takes no write lock, so the answer may be outdated as soon as it is given; admit looks again
// under its own lock.
bool ArrivalsFile::liveArrival(TextView idNumber, TextView sitting, std::optional<KeptArrival>* arrival,
                               QString* error)
{
    database_.clearError();
    bool read = false;
    *arrival = readLive(idNumber, sitting, &read);
    if (!read)
        *error = lastError();
    return read;
}

AdmitOutcome ArrivalsFile::admit(const ScanEntry& entry)
{
    using Kind = AdmitOutcome::Kind;
    database_.clearError();
    // The write lock is taken first, so what is read next stays true to the
    // commit: another door admitting the candidate waits for it, or went
    // before and is found. The unique key stands behind it all the same.
    Transaction transaction(database_, Transaction::Lock::Immediate);
    if (!transaction)
        return {Kind::Failed, std::nullopt, lastError()};
    bool read = false;
    const std::optional<KeptArrival> earlier = readLive(entry.idNumber, entry.sitting, &read);
    if (!read)
        return {Kind::Failed, std::nullopt, lastError()};
    if (earlier) {
        // Kept as the second scan it is.
        ScanEntry second = entry;
        // Only the verdict changes. The log gains a row but arrivals does not, and the caller
        // receives the earlier arrival with its time and door.
        second.verdict = Verdict::AlreadyArrived;
        if (!insertScan(second) || !transaction.commit())
            return {Kind::Failed, std::nullopt, lastError()};
        return {Kind::AlreadyArrived, earlier, {}};
    }
    if (!insertScan(entry))
        return {Kind::Failed, std::nullopt, lastError()};
    // The round is the number of this candidate's voided arrivals in this sitting. After scan 5 is
    // admitted with round 0 and then undone, a new scan 7 is admitted with round 1.
    Statement arrive(database_,
                     "INSERT INTO arrivals (scan, id_number, sitting, round) VALUES (last_insert_rowid(), ?1, ?2,"
                     " (SELECT count(*) FROM voids v JOIN arrivals a ON a.scan = v.arrival"
                     "  WHERE a.id_number = ?1 AND a.sitting = ?2))");
    Bound bound(arrive);
    bound.blob(TextView(entry.idNumber)).blob(TextView(entry.sitting));
    if (!bound.ok() || arrive.step() != Statement::Step::Done)
        return {Kind::Failed, std::nullopt, lastError()};
    arrive = Statement();
    if (!transaction.commit())
        return {Kind::Failed, std::nullopt, lastError()};
    return {Kind::Admitted, std::nullopt, {}};
}

// Adds to the log alone, without an arrival, so the scan does not count in arrivalsByRoom or
// arrivedIds.
bool ArrivalsFile::keepScan(const ScanEntry& entry, QString* error)
{
    database_.clearError();
    Transaction transaction(database_, Transaction::Lock::Immediate);
    if (transaction && insertScan(entry) && transaction.commit())
        return true;
    *error = lastError();
    return false;
}

// Undoes the newest live arrival scanned at this desk and leaves other desks' arrivals alone.
// Calling it again goes one further back: with live arrivals 9 and 12, the first call voids 12 and
// the second voids 9.
VoidOutcome ArrivalsFile::voidLatest(const QString& desk, const ScanTime& time, const QString& door)
{
    using Kind = VoidOutcome::Kind;
    database_.clearError();
    // The kind is set only for nothing to void and for a committed void; each failure fills in
    // `error` and returns the kind as it was constructed.
    VoidOutcome outcome;
    Transaction transaction(database_, Transaction::Lock::Immediate);
    if (!transaction) {
        outcome.error = lastError();
        return outcome;
    }
    const std::string sql =
        std::string("SELECT a.scan, a.id_number, a.sitting, s.room, s.local_time, s.time_zone, s.door FROM arrivals a"
                    " JOIN scans s ON s.sequence = a.scan WHERE s.desk = ?1 AND ") +
        kLive + " ORDER BY a.scan DESC LIMIT 1";
    ScanEntry voiding;
    long long arrival = 0;
    {
        // The block releases the query before anything is written. What is needed from the row is
        // copied out first, since its bytes go with the statement.
        Statement latest(database_, sql.c_str());
        Bound bound(latest);
        bound.blob(utf8(desk));
        const Statement::Step step = bound.ok() ? latest.step() : Statement::Step::Failed;
        if (step == Statement::Step::Failed) {
            outcome.error = lastError();
            return outcome;
        }
        if (step == Statement::Step::Done) {
            outcome.kind = Kind::NothingToVoid;
            return outcome;
        }
        arrival = latest.columnInt(0);
        outcome.idNumber = Text::fromBytes(latest.columnBytes(1));
        outcome.sitting = Text::fromBytes(latest.columnBytes(2));
        voiding.room = Text::fromBytes(latest.columnBytes(3));
        outcome.arrival = {arrival, {fromUtf8(latest.columnBytes(4)), fromUtf8(latest.columnBytes(5))},
                           fromUtf8(latest.columnBytes(6))};
    }
    // The undo is a scan of its own, with the time and door of the undoing, while the candidate,
    // sitting and room come from the arrival.
    voiding.verdict = Verdict::Undone;
    voiding.time = time;
    voiding.door = door;
    voiding.desk = desk;
    voiding.idNumber = outcome.idNumber;
    voiding.sitting = outcome.sitting;
    if (!insertScan(voiding)) {
        outcome.error = lastError();
        return outcome;
    }
    // Here last_insert_rowid() is the undo's own scan and ?1 is the arrival it cancels.
    Statement record(database_, "INSERT INTO voids (arrival, scan) VALUES (?1, last_insert_rowid())");
    Bound bound(record);
    bound.integer(arrival);
    if (!bound.ok() || record.step() != Statement::Step::Done) {
        outcome.error = lastError();
        return outcome;
    }
    record = Statement();
    if (!transaction.commit()) {
        outcome.error = lastError();
        return outcome;
    }
    outcome.kind = Kind::Voided;
    return outcome;
}

// Counts live arrivals under the room stored with each scan. A room where nobody has arrived is
// missing from the map and does not appear with a zero; no value at all means the read failed.
std::optional<std::map<Text, long long>> ArrivalsFile::arrivalsByRoom(TextView sitting)
{
    database_.clearError();
    const std::string sql = std::string("SELECT s.room, count(*) FROM arrivals a JOIN scans s ON s.sequence = a.scan"
                                        " WHERE a.sitting = ?1 AND ") +
                            kLive + " GROUP BY s.room";
    Statement select(database_, sql.c_str());
    Bound bound(select);
    bound.blob(sitting);
    if (!bound.ok())
        return std::nullopt;
    std::map<Text, long long> counts;
    Statement::Step step;
    while ((step = select.step()) == Statement::Step::Row)
        counts[Text::fromBytes(select.columnBytes(0))] = select.columnInt(1);
    if (step == Statement::Step::Failed)
        return std::nullopt;
    return counts;
}

// The ids keep their stored bytes, which is what listAbsent compares with the register. An empty
// set means that nobody has arrived, while no value means the read failed.
std::optional<std::unordered_set<std::string>> ArrivalsFile::arrivedIds(TextView sitting)
{
    database_.clearError();
    const std::string sql = std::string("SELECT a.id_number FROM arrivals a WHERE a.sitting = ?1 AND ") + kLive;
    Statement select(database_, sql.c_str());
    Bound bound(select);
    bound.blob(sitting);
    if (!bound.ok())
        return std::nullopt;
    std::unordered_set<std::string> ids;
    Statement::Step step;
    while ((step = select.step()) == Statement::Step::Row)
        ids.insert(std::string(select.columnBytes(0)));
    if (step == Statement::Step::Failed)
        return std::nullopt;
    return ids;
}

// Visits the whole log from the oldest scan on, including second scans and undos. The visitor runs
// while the read transaction is open, so a slow one keeps SQLite from fully checkpointing the WAL.
// Scans visited before a failure have already been handed over when false is returned.
bool ArrivalsFile::forEachScan(const std::function<void(const KeptScan&)>& visit, QString* error)
{
    database_.clearError();
    // One read transaction: the list is one moment's, however many doors
    // are scanning meanwhile.
    Transaction transaction(database_, Transaction::Lock::Deferred);
    Statement select(database_,
                     "SELECT s.sequence, s.verdict, s.token, s.id_number, s.sitting, s.room, s.local_time,"
                     " s.time_zone, s.door, s.desk, s.sequence IN (SELECT arrival FROM voids) FROM scans s"
                     " ORDER BY s.sequence");
    if (!transaction || !select) {
        *error = lastError();
        return false;
    }
    Statement::Step step;
    while ((step = select.step()) == Statement::Step::Row) {
        KeptScan scan;
        scan.sequence = select.columnInt(0);
        const long long verdict = select.columnInt(1);
        if (!isVerdict(verdict))
            continue;  // written by a later version of this program
        scan.entry = entryAt(select, 1);
        // Set on the scan whose arrival was undone, not on the scan that records the undo, because
        // voids.arrival holds the former's number.
        scan.voided = select.columnInt(10) != 0;
        visit(scan);
    }
    if (step == Statement::Step::Failed) {
        *error = lastError();
        return false;
    }
    return true;
}
