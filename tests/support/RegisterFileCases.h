#pragma once

#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "support/ChildProcess.h"
#include "support/WorkFolder.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// Files found where the register belongs, each made in the current folder,
// and what a reader of the register must see of them. The store's tests and
// the register's tests run the same table: the store reading the file
// directly, the register at a start of the window.

// Runs SQL on a database file, creating it if need be, and closes it again.
inline bool executeOn(const QString& path, const QByteArray& sql)
{
    sqlite3* database = nullptr;
    bool done = sqlite3_open_v2(QFile::encodeName(path).constData(), &database,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    done = done && sqlite3_exec(database, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return done;
}

// An empty file of the register's own layout, made the way the program makes one.
inline bool makeEmptyRegister(const Text& fileName)
{
    RecordStore store;
    return store.create(fileName, CandidateRegister::layout());
}

namespace registerfiles {

// 张三 and 李四, in GBK, every value a BLOB as the program stores it.
inline constexpr const char* kTwoOtherCandidates =
    "INSERT INTO records SELECT column1, column2, CAST(column3 AS BLOB), CAST(column4 AS BLOB),"
    " CAST(column5 AS BLOB), column6 FROM (VALUES"
    " (1, x'D5C5C8FD', '11010519491231002X', 'ABCD-01-01', '20150822 13:00-15:00', x'CEDE'),"
    " (2, x'C0EECBC4', '110105194912310037', 'ABCD-01-02', '20150822 13:00-15:00', x'CEDE'));";

inline QByteArray nativeRegisterName() { return QFile::encodeName(kRegisterFile); }

inline void fromBytes(const QByteArray& bytes) { writeFile(kRegisterFile, bytes); }

inline void newDatabase(const char* sql) { QVERIFY(executeOn(kRegisterFile, sql)); }

// A register of the program's layout, then changed by `sql`.
inline void registerThen(const char* sql)
{
    QVERIFY(makeEmptyRegister(CandidateRegister::fileName()));
    if (*sql != '\0')
        QVERIFY(executeOn(kRegisterFile, sql));
}

inline QByteArray garbage()
{
    QByteArray bytes(8192, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    return bytes;
}

inline void fifo(const char* name) { QVERIFY(::mkfifo(name, 0600) == 0); }

inline void socketFile()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = nativeRegisterName();
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    QVERIFY(bound == 0);
}

inline void linkTo(const char* target)
{
    QVERIFY(::symlink(target, nativeRegisterName().constData()) == 0);
}

// A register whose writer was killed mid-transaction: the changed page (王五
// for 张三) is in the file, its committed content in the journal beside it.
// Only rolling the journal back gives the committed state.
inline void hotJournal()
{
    registerThen(kTwoOtherCandidates);
    const int writer = childprocess::run([] {
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(nativeRegisterName().constData(), &database, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            return 1;
        if (sqlite3_exec(database,
                         "PRAGMA journal_mode = DELETE; BEGIN;"
                         "UPDATE records SET f1 = x'CDF5CEE5' WHERE recno = 1;",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return 2;
        // Writes the changed page into the file itself, as a large transaction does.
        if (sqlite3_db_cacheflush(database) != SQLITE_OK)
            return 3;
        ::raise(SIGKILL);
        return 4;
    });
    QCOMPARE(writer, 128 + SIGKILL);
    QVERIFY(QFileInfo(kRegisterFile + QStringLiteral("-journal")).size() > 0);
    QFile file(kRegisterFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains(QByteArray::fromHex("CDF5CEE5")),
             "the uncommitted name is not in the file, so the case shows nothing");
}

// A register in WAL mode whose last transaction is still in its -wal file:
// the file alone is the empty register.
inline void committedInWal()
{
    registerThen("PRAGMA journal_mode = WAL;");
    sqlite3* database = nullptr;
    QCOMPARE(sqlite3_open_v2(nativeRegisterName().constData(), &database, SQLITE_OPEN_READWRITE,
                             nullptr),
             SQLITE_OK);
    const bool written =
        sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK &&
        sqlite3_exec(database, "PRAGMA wal_autocheckpoint = 0;", nullptr, nullptr, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(database, kTwoOtherCandidates, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    QVERIFY(written);
    QVERIFY(QFileInfo(kRegisterFile + QStringLiteral("-wal")).size() > 0);
}

}  // namespace registerfiles

struct RegisterFileCase {
    const char* name;
    void (*make)();
    int records;  // what a reader sees; -1: it is no register and nothing may open
    // Files beside it that SQLite may make or change to read it; nothing else
    // in the folder may change.
    QStringList mayChange;
};

inline const std::vector<RegisterFileCase>& registerFileCases()
{
    using namespace registerfiles;
    const QStringList nothing;
    const QString shm = kRegisterFile + QStringLiteral("-shm");
    const QString wal = kRegisterFile + QStringLiteral("-wal");
    static const std::vector<RegisterFileCase> cases = {
        {"zero length", [] { fromBytes({}); }, -1, nothing},
        {"garbage", [] { fromBytes(garbage()); }, -1, nothing},
        {"SQLite header, then garbage",
         [] { fromBytes(QByteArray("SQLite format 3\0", 16) + garbage()); }, -1, nothing},
        {"another program's database",
         [] {
             newDatabase("CREATE TABLE people (name TEXT, id TEXT);"
                         "INSERT INTO people VALUES ('a', '110105199405164657');");
         },
         -1, nothing},
        {"our tables without our mark",
         [] {
             newDatabase("CREATE TABLE fields (position INTEGER PRIMARY KEY, name BLOB, kind INTEGER,"
                         " width INTEGER); CREATE TABLE records (recno INTEGER PRIMARY KEY, f1 BLOB);"
                         "INSERT INTO fields VALUES (1, 'a', 10, 20);");
         },
         -1, nothing},
        {"our mark, fields of another shape",
         [] { newDatabase("PRAGMA application_id = 1096043348; CREATE TABLE fields (x);"); }, -1,
         nothing},
        {"our mark, fields a view that never ends",
         [] {
             newDatabase("PRAGMA application_id = 1096043348; CREATE VIEW fields AS WITH RECURSIVE"
                         " n(position) AS (SELECT 1 UNION ALL SELECT position + 1 FROM n) SELECT"
                         " position, 'a' AS name, 10 AS kind, 20 AS width FROM n; CREATE TABLE"
                         " records (recno INTEGER PRIMARY KEY, f1 BLOB);");
         },
         -1, nothing},
        {"fields table without widths",
         [] {
             registerThen("CREATE TABLE f (position INTEGER PRIMARY KEY, name BLOB, kind INTEGER);"
                          "INSERT INTO f SELECT position, name, kind FROM fields;"
                          "DROP TABLE fields; ALTER TABLE f RENAME TO fields;");
         },
         -1, nothing},
        {"fields table of text names only",
         [] {
             registerThen("DROP TABLE fields; CREATE TABLE fields (name TEXT);"
                          "INSERT INTO fields VALUES ('a'), ('b');");
         },
         -1, nothing},
        {"a gap in the field positions",
         [] { registerThen("UPDATE fields SET position = 9 WHERE position = 3;"); }, -1, nothing},
        {"no records table", [] { registerThen("DROP TABLE records;"); }, -1, nothing},
        {"records table short of columns",
         [] {
             registerThen("DROP TABLE records;"
                          "CREATE TABLE records (recno INTEGER PRIMARY KEY, f1 BLOB);");
         },
         -1, nothing},
        {"a register of another version",
         [] {
             registerThen(QByteArray(QByteArray("PRAGMA user_version = 2;") + kTwoOtherCandidates)
                              .constData());
         },
         -1, nothing},
        {"a FIFO", [] { fifo(nativeRegisterName().constData()); }, -1, nothing},
        {"a folder", [] { QVERIFY(::mkdir(nativeRegisterName().constData(), 0700) == 0); }, -1,
         nothing},
        {"a socket", [] { socketFile(); }, -1, nothing},
        {"a link to a FIFO",
         [] {
             fifo("pipe");
             linkTo("pipe");
         },
         -1, nothing},
        {"a link to a device", [] { linkTo("/dev/zero"); }, -1, nothing},
        {"a hot journal left by a writer killed mid-transaction", [] { hotJournal(); }, -1,
         nothing},
        {"an empty register", [] { registerThen(""); }, 0, nothing},
        {"a register of two other candidates", [] { registerThen(kTwoOtherCandidates); }, 2,
         nothing},
        {"a register in WAL mode",
         [] { registerThen(QByteArray(QByteArray(kTwoOtherCandidates) + "PRAGMA journal_mode = WAL;")
                               .constData()); },
         2, {wal, shm}},
        {"a register in WAL mode, its last transaction in the -wal", [] { committedInWal(); }, 2,
         {shm}},
    };
    return cases;
}

inline void addRegisterFileRows()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < registerFileCases().size(); ++i)
        QTest::newRow(registerFileCases()[i].name) << static_cast<int>(i);
}

// What a reader in a child process reports: the records it shows, or one of these.
enum ReaderReport : int {
    kNotOpen = 100,        // nothing open, nothing to be seen
    kReseeded = 101,       // the start made a register of its own
    kShowsTwoCounts = 102, // walking the records finds another count than counting them
    kClosedButShows = 103, // nothing open, yet something to be seen
};

inline QByteArray describeReport(int code)
{
    if (code >= 0 && code < kNotOpen)
        return "shows " + QByteArray::number(code) + " records";
    switch (code) {
    case kNotOpen: return "has nothing open";
    case kReseeded: return "made a register of its own";
    case kShowsTwoCounts: return "walks another number of records than it counts";
    case kClosedButShows: return "has nothing open, yet shows something";
    case childprocess::kStillRunning: return "had not returned by its deadline";
    }
    return code >= 128 ? "died of signal " + QByteArray::number(code - 128)
                       : "exited with " + QByteArray::number(code);
}

// Walks the records with the cursor, the way a lookup does.
inline long long walkedRecords(RecordStore& store)
{
    long long count = 0;
    store.goTo(1);
    store.search([&] {
        ++count;
        return false;
    });
    return count;
}

// What the store shows, as a ReaderReport.
inline int reportOf(RecordStore& store)
{
    if (store.isOpen()) {
        const long long records = store.recordCount();
        if (walkedRecords(store) != records)
            return kShowsTwoCounts;
        return static_cast<int>(std::min<long long>(records, kNotOpen - 1));
    }
    const Text& idNumber = fieldName(CandidateField::IdNumber);
    store.goTo(1);
    const bool shows = !store.fields().empty() || store.recordCount() != 0 ||
                       store.record(1).has_value() || store.search([] { return true; }) ||
                       store.searchEqual(idNumber, Text()) || !store.readField(idNumber).empty() ||
                       store.firstRecordWhere(idNumber, Text()).has_value();
    return shows ? kClosedButShows : kNotOpen;
}

// Far beyond any start on any machine: only a start that hangs reaches it.
inline constexpr int kStartDeadlineSeconds = 30;

// Puts the case's file where the register belongs, lets `reader` read it in a
// child process with a deadline, and checks it saw what the case says and
// left the folder as it was.
template <typename Reader>
void checkRegisterFileCase(const RegisterFileCase& fileCase, Reader reader)
{
    WorkFolder folder;
    fileCase.make();
    if (QTest::currentTestFailed())
        return;
    const QStringList before = folderSnapshot(folder.path(), fileCase.mayChange);
    QVERIFY(before.size() >= 1);
    const int report = childprocess::runWithin(kStartDeadlineSeconds, reader);
    QCOMPARE(describeReport(report),
             describeReport(fileCase.records < 0 ? int(kNotOpen) : fileCase.records));
    QCOMPARE(folderSnapshot(folder.path(), fileCase.mayChange), before);
}
