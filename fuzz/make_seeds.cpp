// make_seeds OUT_DIR
//
// Writes the fuzzers' starting corpora, made afresh on every run instead of
// kept as binaries in the repository:
//   OUT_DIR/fuzz_register/  register files: the real one, made by the program's
//                           own code as on its first start, cut-off copies of
//                           it, other SQLite files, files that are almost
//                           stores, garbage
//   OUT_DIR/fuzz_text/      GBK texts, typed ID numbers, UTF-16 strings
//   OUT_DIR/fuzz_csv/, OUT_DIR/fuzz_xlsx/   sheets of candidates as an import
//                           reads them, in the encodings and cell kinds met
//   OUT_DIR/<target>.dict   libFuzzer dictionaries
// Everything is deterministic, so two runs write the same files.

#include "FuzzSupport.h"

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "register/SeedCandidates.h"

#include <QString>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The store's mark in the SQLite header ("ATKT"); RecordStore.cpp keeps its
// own copy private, and a seed that lacks it gets no further than the check.
constexpr int kApplicationId = 0x41544B54;

std::string gWork;  // a scratch folder for the SQLite files being built
int gWritten = 0;

// std::exit still runs the exit handlers, so the private scratch folder is removed even when
// seeding stops halfway. Seeds already written stay.
[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "make_seeds: %s\n", why.c_str());
    std::exit(1);
}

// A failed write ends the run, so a corpus is not left short unnoticed. gWritten counts calls, not
// distinct names, and leaves out the dictionaries, which are written directly.
void writeSeed(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    if (!fuzzsupport::writeFile((dir / name).string(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size()))
        die("cannot write " + (dir / name).string());
    ++gWritten;
}

// sqlite3_exec runs the statements of the text in turn, which lets callers join several with
// semicolons; the first that fails ends the program with the SQL in the message.
void exec(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        die("sqlite: " + sql + ": " + (message ? message : "?"));
}

// Builds an SQLite file in the scratch folder and returns its bytes.
std::string buildDatabase(int pageSize, const std::function<void(sqlite3*)>& fill)
{
    // Every build reuses this path, so a leftover file has to go first, or CREATE TABLE would run
    // into the tables of an earlier build.
    const std::string path = gWork + "/build.db";
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        die("cannot make a scratch database");
    // SQLite fixes the page size when it first writes the file, so this must come before fill
    // creates anything.
    exec(db, "PRAGMA page_size = " + std::to_string(pageSize));
    fill(db);
    // sqlite3_close refuses while prepared statements are open. insert finalizes its own, so the
    // file is complete here and can be read back as plain bytes.
    sqlite3_close(db);
    std::string bytes;
    if (!fuzzsupport::readFile(path, bytes))
        die("cannot read the scratch database back");
    ::unlink(path.c_str());
    return bytes;
}

// A value for a prepared statement: a BLOB of these bytes, or TEXT, or NULL.
struct Value {
    // Selects which member counts: bytes for Blob and String, number for Integer, neither for
    // Null.
    enum Kind { Blob, String, Null, Integer } kind = Blob;
    std::string bytes;
    sqlite3_int64 number = 0;
};
Value blob(std::string bytes) { return {Value::Blob, std::move(bytes), 0}; }
Value textValue(std::string bytes) { return {Value::String, std::move(bytes), 0}; }
Value null() { return {Value::Null, {}, 0}; }
Value integer(sqlite3_int64 n) { return {Value::Integer, {}, n}; }

// Binds the values in order to ?1, ?2 and so on, then runs the statement once. The values must
// suit the table: a wrong count, a broken NOT NULL or a repeated key ends the program.
void insert(sqlite3* db, const std::string& sql, const std::vector<Value>& values)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        die(std::string("sqlite: ") + sql + ": " + sqlite3_errmsg(db));
    for (size_t i = 0; i < values.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        const Value& v = values[i];
        switch (v.kind) {
        case Value::Blob:
            // SQLITE_TRANSIENT makes SQLite take its own copy. An empty std::string still has a
            // non-null data pointer, so blob("") is stored as a zero-length BLOB rather than as
            // NULL.
            sqlite3_bind_blob64(statement, at, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
            break;
        case Value::String:
            sqlite3_bind_text64(statement, at, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
            break;
        case Value::Null:
            sqlite3_bind_null(statement, at);
            break;
        case Value::Integer:
            sqlite3_bind_int64(statement, at, v.number);
            break;
        }
    }
    if (sqlite3_step(statement) != SQLITE_DONE)
        die(std::string("sqlite: ") + sql + ": " + sqlite3_errmsg(db));
    sqlite3_finalize(statement);
}

// Numbered from 1, as the sqlite3_bind functions count: placeholders(3) gives "?1, ?2, ?3", and 0
// gives an empty string.
std::string placeholders(size_t count)
{
    std::string list;
    for (size_t i = 1; i <= count; ++i)
        list += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return list;
}

// Copies the bytes out, so the result does not depend on the lifetime of the text behind the view.
std::string bytesOf(TextView text) { return std::string(text.bytes()); }

std::vector<std::string> bytesOfRecord(const std::vector<Text>& record)
{
    std::vector<std::string> values;
    for (const Text& value : record)
        values.push_back(bytesOf(value));
    return values;
}

// Walks the values 0 to kCandidateFieldCount - 1, so it relies on CandidateField being numbered
// from 0 without gaps.
std::vector<std::string> fieldNames()
{
    std::vector<std::string> names;
    for (int field = 0; field < kCandidateFieldCount; ++field)
        names.push_back(bytesOf(fieldName(static_cast<CandidateField>(field))));
    return names;
}

// How a nearly-right store departs from the real layout.
struct StoreShape {
    int applicationId = kApplicationId;
    int userVersion = 1;
    // position, name, kind, width of each row of `fields`
    std::vector<std::vector<Value>> fields;
    std::string recordsTable;  // its CREATE TABLE statement; empty for none
    // Each row is its recno followed by one value per column of recordsTable. It must be empty
    // when recordsTable is, or the INSERT has no table to go to.
    std::vector<std::vector<Value>> records;
};

// Takes the layout from the program itself, so the seeds follow a change of the fields there. Each
// row has the column order of the fields table in buildStore, and the variants index by it:
// fields[1][3] is the second field's width.
std::vector<std::vector<Value>> realFields()
{
    std::vector<std::vector<Value>> rows;
    const std::vector<FieldDefinition> layout = CandidateRegister::layout();
    for (size_t i = 0; i < layout.size(); ++i)
        rows.push_back({integer(static_cast<sqlite3_int64>(i + 1)), blob(bytesOf(layout[i].name)),
                        integer(static_cast<int>(layout[i].kind)), integer(layout[i].width)});
    return rows;
}

// As INTEGER PRIMARY KEY, recno is the table's rowid: a NULL inserted there gets the number after
// the largest one. The columns f1 to f5 must match the count of values from seedRecord, or insert
// ends the program.
const char* kRealRecordsTable =
    "CREATE TABLE records (recno INTEGER PRIMARY KEY, f1 BLOB NOT NULL, f2 BLOB NOT NULL, "
    "f3 BLOB NOT NULL, f4 BLOB NOT NULL, f5 BLOB NOT NULL)";

// With the default NULL for recno, SQLite numbers the row itself. The caller must keep index
// within the seed candidates, as it is not checked here.
std::vector<Value> seedRow(size_t index, Value recno = null())
{
    const std::vector<Text> values = seedRecord(seedCandidates()[index]);
    std::vector<Value> row = {std::move(recno)};
    for (const Text& v : values)
        row.push_back(blob(bytesOf(v)));
    return row;
}

std::string buildStore(const StoreShape& shape)
{
    // 512 bytes is the smallest page SQLite allows, so even a store of a few rows spreads over
    // several pages while the file stays short.
    return buildDatabase(512, [&](sqlite3* db) {
        exec(db, "PRAGMA application_id = " + std::to_string(shape.applicationId) +
                     "; PRAGMA user_version = " + std::to_string(shape.userVersion));
        exec(db, "CREATE TABLE fields (position INTEGER PRIMARY KEY, name BLOB NOT NULL, "
                 "kind INTEGER NOT NULL, width INTEGER NOT NULL)");
        for (const auto& row : shape.fields)
            insert(db, "INSERT INTO fields VALUES (" + placeholders(row.size()) + ")", row);
        if (!shape.recordsTable.empty())
            exec(db, shape.recordsTable);
        for (const auto& row : shape.records)
            insert(db, "INSERT INTO records VALUES (" + placeholders(row.size()) + ")", row);
    });
}

// The register as the tool makes it on its first start in an empty folder.
std::string realRegister()
{
    const std::string folder = gWork + "/first-start";
    fs::create_directory(folder);
    const fs::path before = fs::current_path();
    // The program looks for its register in the current folder, so the process moves into the
    // empty one for this block and goes back afterwards.
    fs::current_path(folder);
    {
        // The inner block destroys the register and the store before the file is read back as
        // bytes.
        RecordStore store;
        const FileSystem fileSystem;
        CandidateRegister candidates(store, fileSystem);
        // openOrCreate answers true when it made a new register, which is the only right answer in
        // an empty folder.
        if (!candidates.openOrCreate() || !store.isOpen())
            die("the program did not make its register");
        candidates.close();
    }
    fs::current_path(before);
    std::string bytes;
    if (!fuzzsupport::readFile(folder + "/" + fuzzsupport::kRegisterNativeName, bytes))
        die("the program made no file named as its register");
    fs::remove_all(folder);
    return bytes;
}

// A copy of a database changed by SQL, for example given another page size.
std::string changedCopy(const std::string& original, const std::string& sql)
{
    // Works on a file in the scratch folder, so original stays as it is. Without
    // SQLITE_OPEN_CREATE, the open can only succeed on the copy just written.
    const std::string path = gWork + "/change.db";
    if (!fuzzsupport::writeFile(path, reinterpret_cast<const uint8_t*>(original.data()),
                                original.size()))
        die("cannot write the copy to change");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the copy to change");
    exec(db, sql);
    sqlite3_close(db);
    std::string bytes;
    fuzzsupport::readFile(path, bytes);
    ::unlink(path.c_str());
    return bytes;
}

std::string withPageSize(const std::string& original, int pageSize)
{
    // For a database that already has content, SQLite only notes the new page size; VACUUM then
    // rebuilds the whole file with it.
    return changedCopy(original, "PRAGMA page_size = " + std::to_string(pageSize) + "; VACUUM");
}

// xorshift64*: the same garbage on every run.
std::string garbage(size_t size, uint64_t seed)
{
    std::string bytes(size, '\0');
    // Adding 1 keeps seed 0 from giving the state 0, which the shifts and XORs below could never
    // leave. Each output byte is the top byte of the multiplied state.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : bytes) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        c = static_cast<char>((x * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return bytes;
}

void registerSeeds(const fs::path& dir)
{
    const std::string real = realRegister();
    const std::string small = withPageSize(real, 512);
    writeSeed(dir, "register.edb", real);
    writeSeed(dir, "register-512.edb", small);
    // An imported register has an index of the ID column, which the lookup's
    // query then reads instead of the table.
    writeSeed(dir, "register-512-id-index.edb",
              changedCopy(small, "CREATE INDEX records_f2 ON records(f2); VACUUM"));
    // The cuts fall in and around structures: 16 ends SQLite's magic text, 99 to 101 surround its
    // 100-byte header, 4096 and 4097 a common page boundary. Lengths not below the file's size are
    // skipped, as they would only repeat the whole file. If half the size equals a listed length,
    // the same name and bytes are written twice and counted twice.
    for (size_t length : {size_t{1}, size_t{16}, size_t{99}, size_t{100}, size_t{101}, size_t{512},
                          size_t{1024}, size_t{4096}, size_t{4097}, real.size() / 2, real.size() - 1})
        if (length < real.size())
            writeSeed(dir, "register-cut-" + std::to_string(length) + ".edb", real.substr(0, length));
    // With 512-byte pages, 512, 1024 and 1536 end the first, second and third page, while 1000
    // falls inside the second.
    for (size_t length : {size_t{100}, size_t{512}, size_t{1000}, size_t{1024}, size_t{1536},
                          small.size() / 2, small.size() - 1})
        if (length < small.size())
            writeSeed(dir, "register-512-cut-" + std::to_string(length) + ".edb",
                      small.substr(0, length));

    // SQLite takes a file of no bytes for an empty database, not for a broken one.
    writeSeed(dir, "zero-length", "");
    // A sound database with none of the store's tables or marks; its UNIQUE column also brings an
    // automatic index beside the named one.
    writeSeed(dir, "other-schema.db", buildDatabase(512, [](sqlite3* db) {
                  exec(db, "CREATE TABLE people (name TEXT, id TEXT UNIQUE)");
                  exec(db, "INSERT INTO people VALUES ('Zhang Wei', '110105199405164657'), "
                           "('Wang Fang', '510107197708041927')");
                  exec(db, "CREATE INDEX people_name ON people (name)");
              }));
    writeSeed(dir, "empty.db", buildDatabase(512, [](sqlite3* db) {
                  exec(db, "CREATE TABLE t (x); DROP TABLE t");
              }));
    writeSeed(dir, "empty-marked.db", buildDatabase(512, [](sqlite3* db) {
                  exec(db, "PRAGMA application_id = " + std::to_string(kApplicationId) +
                               "; PRAGMA user_version = 1");
              }));
    // The mark and the table names are right, but each table has two untyped columns with other
    // names.
    writeSeed(dir, "our-tables-other-columns.db", buildDatabase(512, [](sqlite3* db) {
                  exec(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
                  exec(db, "CREATE TABLE fields (a, b); CREATE TABLE records (x, y)");
                  exec(db, "INSERT INTO fields VALUES (1, 2); INSERT INTO records VALUES (3, 4)");
              }));

    // Stores that are right in all but one thing.
    StoreShape base;
    // Every variant below starts from the real fields, the real table and three rows, which SQLite
    // numbers 1 to 3.
    base.fields = realFields();
    base.recordsTable = kRealRecordsTable;
    for (size_t i = 0; i < 3; ++i)
        base.records.push_back(seedRow(i));
    writeSeed(dir, "store-3-rows.db", buildStore(base));

    // Each call changes a fresh copy of base, so the damage of one variant does not reach the
    // next. base must be complete before the first call.
    auto variant = [&](const char* name, const std::function<void(StoreShape&)>& change) {
        StoreShape shape = base;
        change(shape);
        writeSeed(dir, std::string("store-") + name + ".db", buildStore(shape));
    };
    // 0 is what SQLite reports for a file whose application id was never set.
    variant("unmarked", [](StoreShape& s) { s.applicationId = 0; });
    variant("version-2", [](StoreShape& s) { s.userVersion = 2; });
    // The rows have to go too, since buildStore would otherwise insert into a table that does not
    // exist.
    variant("no-records-table", [](StoreShape& s) { s.recordsTable.clear(); s.records.clear(); });
    variant("no-records", [](StoreShape& s) { s.records.clear(); });
    variant("no-fields", [](StoreShape& s) { s.fields.clear(); });
    // The third field's kind; the next two variants change the second field's width.
    variant("kind-0", [](StoreShape& s) { s.fields[2][2] = integer(0); });
    variant("width-0", [](StoreShape& s) { s.fields[1][3] = integer(0); });
    // 1ll << 40 is 1099511627776, too large for a 32-bit int; cut to its low 32 bits it would
    // become 0.
    variant("width-huge", [](StoreShape& s) { s.fields[1][3] = integer(1ll << 40); });
    // The fourth field takes the first one's name, so a search by name has two candidates.
    variant("same-name-twice", [](StoreShape& s) { s.fields[3][1] = s.fields[0][1]; });
    // A zero-length name still satisfies NOT NULL, so SQLite accepts the row.
    variant("empty-name", [](StoreShape& s) { s.fields[4][1] = blob(""); });
    // The bytes stay the same and only the storage class changes: a BLOB column converts nothing,
    // so SQLite keeps the value as TEXT.
    variant("name-as-text", [](StoreShape& s) { s.fields[1][1] = textValue(s.fields[1][1].bytes); });
    // Leaves the positions 1, 2, 3, 4 and 7.
    variant("position-gap", [](StoreShape& s) { s.fields[4][0] = integer(7); });
    // The fields table now describes six fields while the records table still ends at f5.
    variant("six-fields", [](StoreShape& s) {
        s.fields.push_back({integer(6), blob("extra"), integer(10), integer(20)});
    });
    // The reverse case: more fields described than columns present. Each row drops its last value,
    // because the INSERT needs exactly five for recno and f1 to f4.
    variant("four-columns", [](StoreShape& s) {
        s.recordsTable = "CREATE TABLE records (recno INTEGER PRIMARY KEY, f1, f2, f3, f4)";
        for (auto& row : s.records)
            row.pop_back();
    });
    // The inner loop starts at 1 to leave recno alone: it holds NULL here, and SQLite refuses an
    // empty text as an INTEGER PRIMARY KEY.
    variant("text-values", [](StoreShape& s) {
        for (auto& row : s.records)
            for (size_t i = 1; i < row.size(); ++i)
                row[i] = textValue(row[i].bytes);
    });
    // The real table's NOT NULL would refuse these rows, so the columns are declared bare. Without
    // a type they convert nothing either, and the ID in f2 is stored as an integer.
    variant("null-and-number-values", [](StoreShape& s) {
        s.recordsTable = "CREATE TABLE records (recno INTEGER PRIMARY KEY, f1, f2, f3, f4, f5)";
        s.records[0][1] = null();
        s.records[0][2] = integer(110105199405164657ll);
        s.records[1][3] = null();
    });
    variant("odd-values", [](StoreShape& s) {
        s.records[0][1] = blob(std::string(300, 'x'));    // wider than its field
        // The length is given because a string made from the bare literal would end before the
        // NUL.
        s.records[0][3] = blob(std::string("A\0B", 3));    // a NUL inside
        s.records[1][1] = blob("");
        s.records[2][1] = blob("\xB0");                     // a lead byte cut off
    });
    // 0 and -5 lie before record 1, where lookups begin, and 1ll << 62 is 4611686018427387904, so
    // a reader meets a huge gap in the numbering.
    variant("odd-record-numbers", [](StoreShape& s) {
        s.records[0][0] = integer(0);
        s.records[1][0] = integer(-5);
        s.records[2][0] = integer(1ll << 62);
    });
    // The copied row becomes record 4 and gets another first field, so the two rows with one ID
    // can be told apart in a result.
    variant("same-id-twice", [](StoreShape& s) {
        s.records.push_back(seedRow(0));
        s.records.back()[1] = blob("second");
    });

    // The size doubles as the generator's seed, so each size gets its own stream.
    for (size_t size : {size_t{1}, size_t{64}, size_t{512}, size_t{4096}})
        writeSeed(dir, "garbage-" + std::to_string(size), garbage(size, size));
    // 16 bytes of magic and 4080 of noise make 4096; the length argument keeps the NUL that ends
    // the magic.
    writeSeed(dir, "garbage-with-header",
              std::string("SQLite format 3\0", 16) + garbage(4080, 7));
    // Here the 100 header bytes are real and announce 512-byte pages; 100 + 924 = 1024 gives
    // exactly two of them.
    writeSeed(dir, "garbage-after-real-header", small.substr(0, 100) + garbage(924, 11));
}

// Writes the low byte first, the order in which fuzz_text joins bytes into units: U+5F20 becomes
// 20 5F.
std::string utf16Bytes(const QString& text)
{
    std::string bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// Takes raw code units, so that sequences which are not valid UTF-16, or which hold a NUL, can be
// written down as well.
std::string utf16Units(std::initializer_list<char16_t> units)
{
    std::string bytes;
    for (const char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

void textSeeds(const fs::path& dir)
{
    int n = 0;
    // Seeds are numbered in the order of the calls, so one inserted in the middle renames those
    // after it.
    auto seed = [&](const std::string& bytes) { writeSeed(dir, "text-" + std::to_string(++n), bytes); };
    const auto candidates = seedCandidates();
    // Takes candidates 0, 10, 20 and so on, each as the name alone and then as name, blank and ID
    // in one text.
    for (size_t i = 0; i < candidates.size(); i += 10) {
        const std::string name = bytesOf(textcodec::toText(std::u16string_view(candidates[i].name)));
        seed(name);
        seed(name + " " + candidates[i].idNumber);
    }
    for (const std::string& value : bytesOfRecord(seedRecord(candidates[0])))
        seed(value);
    const std::string fullWidthSpace = bytesOf(gbk<u"\u3000">());
    seed(fullWidthSpace + "110105199405164657\t ");
    seed(" \t" + fullWidthSpace + fullWidthSpace);
    // Blanks of mails and sheets around an ID: no-break space, zero-width
    // space, byte order mark, a direction mark, a line break.
    seed(bytesOf(gbk<u"\u00A0\u200B110105199405164657\uFEFF\u200E\r\n">()));
    // The last two characters lie above U+FFFF, so they take four bytes in GB18030 and a surrogate
    // pair in a QString.
    seed(bytesOf(gbk<u"\u00E9\u20AC\U00020000\U0001F600">()));
    seed("110105199405164657\xB0");          // a lead byte cut off at the end
    seed("\x81\x30\x81");                      // a four-byte character cut off
    seed(std::string("\x80\xFF\x00\x7F", 4));  // bytes that open no character
    seed(utf16Bytes(QStringView(u"\u5F20\u4F1F 110105199405164657").toString()));
    // D83D DE00 together are U+1F600, which must come back as one pair.
    seed(utf16Units({0xD83D, 0xDE00, 0x3000, 0x0041}));  // a surrogate pair
    // fuzz_text expects ?, A, ? back from these units.
    seed(utf16Units({0xD800, 0x0041, 0xDC00}));          // lone surrogates
    // The NUL is dropped and the surrogate replaced, so fuzz_text expects A, B, ? here.
    seed(utf16Units({0x0041, 0x0000, 0x0042, 0xDBFF}));  // a NUL; a high surrogate at the end
    seed(utf16Units({0xE000, 0xF8FF, 0xFFFD, 0xFFFF}));  // private use and specials
}

// The sheet fuzzers read a mode byte before the sheet's own bytes (see
// fuzz_csv.cpp and fuzz_xlsx.cpp): for CSV, mode % 3 picks Auto, UTF-8 or
// GB18030 and 0x80 makes cells small; for XLSX, bit 0 set means a whole file,
// clear means the worksheet, shared strings and styles XML, NUL-separated.
std::string withMode(unsigned char mode, const std::string& bytes)
{
    return std::string(1, static_cast<char>(mode)) + bytes;
}

// Goes from the program's own bytes through UTF-16 to UTF-8, the encoding of the XML parts and of
// the plain CSV seeds.
std::string utf8(TextView text) { return textcodec::fromText(text).toStdString(); }

// The register's columns and its first candidates, as an import reads them.
std::vector<std::vector<std::string>> sheetRows(size_t candidates)
{
    // Row 0 is the header, so the result is never empty: sheetRows(0) gives the header alone, and
    // a count above the number of seed candidates gives all of them.
    std::vector<std::vector<std::string>> rows(1);
    for (const std::string& name : fieldNames())
        rows[0].push_back(utf8(TextView::fromBytes(name)));
    for (size_t i = 0; i < candidates && i < seedCandidates().size(); ++i) {
        rows.emplace_back();
        for (const Text& value : seedRecord(seedCandidates()[i]))
            rows.back().push_back(utf8(value));
    }
    return rows;
}

// Fields are joined as they are, without quoting, so one that held the separator, a quote or a
// line break would change the shape of the table; csvSeeds spells out its quoted seeds by hand for
// that reason. The last row gets a line end too.
std::string csvOf(const std::vector<std::vector<std::string>>& rows, char separator,
                  const char* lineEnd)
{
    std::string csv;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i)
            csv += (i ? std::string(1, separator) : std::string()) + row[i];
        csv += lineEnd;
    }
    return csv;
}

void csvSeeds(const fs::path& dir)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string plain = csvOf(sheetRows(3), ',', "\r\n");
    // Built from the program's own bytes, with just the name and ID columns, because sheetRows
    // turns its texts into UTF-8.
    const std::string gb18030 = csvOf(
        {{bytesOf(fieldName(CandidateField::Name)), bytesOf(fieldName(CandidateField::IdNumber))},
         {bytesOf(textcodec::toText(std::u16string_view(seedCandidates()[0].name))),
          seedCandidates()[0].idNumber}},
        ',', "\n");
    // The UTF-8 from csvOf is decoded again so that it can be written as UTF-16 units, low byte
    // first, behind the byte order mark FF FE.
    const QString wide = QString::fromStdString(csvOf(sheetRows(2), '\t', "\r\n"));
    std::string utf16 = "\xFF\xFE";
    for (const QChar c : wide) {
        utf16 += static_cast<char>(c.unicode() & 0xFF);
        utf16 += static_cast<char>(c.unicode() >> 8);
    }
    // Modes 2 and 3 carry the same GB18030 bytes, once with the encoding given (2 % 3 = 2) and
    // once left to Auto (3 % 3 = 0). The quoted seed has a separator, a doubled quote and a line
    // break inside cells, then rows of empty cells. The empty seed is the mode byte alone, so the
    // reader gets a file of no bytes.
    const std::pair<const char*, std::string> seeds[] = {
        {"utf8-bom", withMode(0, bom + plain)},
        {"utf8", withMode(1, plain)},
        {"gb18030", withMode(2, gb18030)},
        {"gb18030-auto", withMode(3, gb18030)},
        {"utf16le-tabs", withMode(0, utf16)},
        {"semicolons", withMode(0, csvOf(sheetRows(2), ';', "\n"))},
        {"quoted", withMode(0, "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n,,\r\n\"\"\r\n")},
        {"unclosed-quote", withMode(0, "id\r\n\"110105199405164657\r\n")},
        {"small-cells", withMode(0x80, plain)},
        {"empty", withMode(0, "")},
        {"bom-only", withMode(0, bom)},
    };
    for (const auto& [name, bytes] : seeds)
        writeSeed(dir, name, bytes);
}

// A cell's s attribute is an index into cellXfs, counted from 0: 1 is text (built-in format 49), 2
// the custom date and time, 3 the built-in date format 14, 4 the currency format. Reordering the
// xf entries would change what the cells in worksheetAndStrings mean. The bytes C2 A5 are the yen
// sign in UTF-8.
const char* const kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"&quot;\xC2\xA5&quot;#,##0.00\"/></numFmts>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"49\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"14\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";

// Enough for text between tags, but not for attribute values, as quotes pass through. Going
// character by character means an ampersand just added is not escaped again.
std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// Shared strings for the header and the names; the rest inline, numbers and
// dates with their styles, a bool, an error and a formula's string.
std::pair<std::string, std::string> worksheetAndStrings(size_t candidates)
{
    const auto rows = sheetRows(candidates);
    std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // The index of the next shared string. Strings are appended in the order of the cells that use
    // them, without merging equal ones, so number and position agree: if the header has five
    // fields, they take 0 to 4 and the first name takes 5.
    int shared = 0;
    std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<sheetData>";
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string number = std::to_string(r + 1);
        sheet += "<row r=\"" + number + "\">";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            // A single letter serves up to 26 columns: r = 1 and c = 1 give B2.
            const std::string ref = std::string(1, static_cast<char>('A' + c)) + number;
            if (r == 0 || c == 0) {
                strings += "<si><t>" + xmlEscaped(rows[r][c]) + "</t></si>";
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(shared++) + "</v></c>";
            } else {
                sheet += "<c r=\"" + ref + "\" t=\"inlineStr\" s=\"1\"><is><t>" +
                         xmlEscaped(rows[r][c]) + "</t></is></c>";
            }
        }
        sheet += "</row>";
    }
    // Row 40 leaves a gap after the candidates. A40 is past 2^53, where a double no longer holds
    // every whole number; B40's fraction .375 is 09:00; C40's 60 is the leap day that the 1900
    // date system counts although that year had none. XFD is column 16384, the last a sheet can
    // have: beyond the 64 columns fuzz_xlsx normally allows, and just within its wide limit.
    sheet += "<row r=\"40\"><c r=\"A40\"><v>310115198104116000</v></c><c r=\"B40\" s=\"2\">"
             "<v>46180.375</v></c><c r=\"C40\" s=\"3\"><v>60</v></c><c r=\"D40\" s=\"4\"><v>1.5</v></c>"
             "<c r=\"E40\" t=\"b\"><v>1</v></c><c r=\"F40\" t=\"e\"><v>#N/A</v></c>"
             "<c r=\"G40\" t=\"str\"><f>A1</f><v>x</v></c><c r=\"XFD40\"><v>1</v></c></row>";
    sheet += "</sheetData></worksheet>";
    strings += "</sst>";
    return {sheet, strings};
}

// The checksum a zip stores for each entry. It starts with all bits set and is complemented at the
// end, so empty data gives 0.
uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in just when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// bytes may be at most 4, since shifting a 32-bit value by 32 is undefined; bytes of value above
// that count are dropped. 0x04034B50 with 4 gives 50 4B 03 04, the PK mark that opens a zip entry.
void putLittle(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip of stored (uncompressed) entries, so that mutations of a whole file
// reach the XML inside instead of breaking a deflate stream.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Entries go into zip while their directory records collect separately, because the directory
    // has to follow the last entry. Sizes and offsets have 32 bits and the entry count 16, so this
    // suits small archives only.
    std::string zip;
    std::string directory;
    for (const auto& [name, data] : entries) {
        // Taken before anything is appended, as the directory must point at the start of the local
        // header. That header is 30 bytes plus the name, so the second entry begins at 30 + name +
        // data of the first.
        const auto offset = static_cast<uint32_t>(zip.size());
        const uint32_t crc = crc32(data);
        const auto size = static_cast<uint32_t>(data.size());
        const auto nameSize = static_cast<uint32_t>(name.size());
        putLittle(zip, 0x04034B50u, 4);
        putLittle(zip, 20, 2);   // version needed
        putLittle(zip, 0, 2);    // flags
        putLittle(zip, 0, 2);    // stored
        // A fixed zero instead of the clock keeps the archive the same on every run.
        putLittle(zip, 0, 4);    // time and date
        putLittle(zip, crc, 4);
        // Compressed and uncompressed size, equal because the data is stored as it is.
        putLittle(zip, size, 4);
        putLittle(zip, size, 4);
        putLittle(zip, nameSize, 2);
        putLittle(zip, 0, 2);
        zip += name + data;

        // The directory record repeats the values of the local header, which must agree, and adds
        // the offset by which a reader finds the entry.
        putLittle(directory, 0x02014B50u, 4);
        putLittle(directory, 20, 2);  // made by
        putLittle(directory, 20, 2);  // needed
        putLittle(directory, 0, 2);
        putLittle(directory, 0, 2);
        putLittle(directory, 0, 4);
        putLittle(directory, crc, 4);
        putLittle(directory, size, 4);
        putLittle(directory, size, 4);
        putLittle(directory, nameSize, 2);
        putLittle(directory, 0, 2);  // extra
        putLittle(directory, 0, 2);  // comment
        putLittle(directory, 0, 2);  // disk
        putLittle(directory, 0, 2);  // internal attributes
        putLittle(directory, 0, 4);  // external attributes
        putLittle(directory, offset, 4);
        directory += name;
    }
    const auto directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    // The end record comes last, because readers look for it from the end of the file to find the
    // directory. The count appears twice: entries on this disk and in the whole archive.
    putLittle(zip, 0x06054B50u, 4);
    putLittle(zip, 0, 2);
    putLittle(zip, 0, 2);
    putLittle(zip, static_cast<uint32_t>(entries.size()), 2);
    putLittle(zip, static_cast<uint32_t>(entries.size()), 2);
    putLittle(zip, static_cast<uint32_t>(directory.size()), 4);
    putLittle(zip, directoryOffset, 4);
    putLittle(zip, 0, 2);
    return zip;
}

void xlsxSeeds(const fs::path& dir)
{
    const auto [sheet, strings] = worksheetAndStrings(3);
    // Sheet, strings, styles is the order in which fuzz_xlsx hands out the pieces. A NUL inside
    // one of them would shift those after it.
    const std::string parts = sheet + '\0' + strings + '\0' + kStyles;
    writeSeed(dir, "parts", withMode(0, parts));
    // 2 | 4 is 6: bit 0 stays clear for packed XML, bit 1 picks the 1904 date system and bit 2
    // raises the column limit to 16384.
    writeSeed(dir, "parts-1904-wide", withMode(2 | 4, parts));
    // With no NUL in the body, the strings and styles parts come out empty although the cells
    // still refer to them.
    writeSeed(dir, "parts-no-strings-no-styles", withMode(0, worksheetAndStrings(0).first));
    writeSeed(dir, "parts-empty-sheet",
              withMode(0, "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                          "main\"><sheetData/></worksheet>"));

    const std::string ns = "http://schemas.openxmlformats.org/";
    // Both sheets use rId1, so two names lead to the same worksheet part.
    const std::string workbook =
        "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
        "officeDocument/2006/relationships\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
        "r:id=\"rId1\"/><sheet name=\"" + utf8(gbk<u"考生">()) + "\" sheetId=\"2\" r:id=\"rId1\"/>"
        "</sheets></workbook>";
    const std::string relationship = "<Relationship Id=\"rId%1\" Type=\"" + ns +
                                     "officeDocument/2006/relationships/";
    // Puts the id in place of the two characters %1 in a copy of the template, then completes the
    // type and adds the target: rel(3, "styles", "styles.xml") makes rId3 point at the styles.
    const auto rel = [&](int id, const std::string& type, const std::string& target) {
        std::string line = relationship;
        line.replace(line.find("%1"), 2, std::to_string(id));
        return line + type + "\" Target=\"" + target + "\"/>";
    };
    const std::string relsHead = "<Relationships xmlns=\"" + ns + "package/2006/relationships\">";
    const std::string whole = storedZip({
        {"[Content_Types].xml",
         "<Types xmlns=\"" + ns + "package/2006/content-types\"><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", relsHead + rel(1, "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels",
         relsHead + rel(1, "worksheet", "worksheets/sheet1.xml") +
             rel(2, "sharedStrings", "sharedStrings.xml") + rel(3, "styles", "styles.xml") +
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", strings},
        {"xl/styles.xml", kStyles},
    });
    writeSeed(dir, "whole-stored-zip", withMode(1, whole));
    // The end record sits in the half cut away, so nothing is left to find the directory by.
    writeSeed(dir, "whole-cut", withMode(1, whole.substr(0, whole.size() / 2)));
    writeSeed(dir, "whole-not-a-zip", withMode(1, "%PDF-1.4\n"));
}

std::string dictEntry(const std::string& bytes)
{
    std::string entry = "\"";
    char buf[8];
    for (const char byte : bytes) {
        // Without unsigned char a negative byte would be widened before printing, and A1 would
        // turn into FFFFFFA1.
        const auto c = static_cast<unsigned char>(byte);
        // Quote and backslash have their own meaning in a libFuzzer dictionary, so they are
        // escaped like the unprintable bytes: a tab becomes \x09, while a space stays.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            entry += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            entry += buf;
        }
    }
    return entry + "\"\n";
}

void dictionaries(const fs::path& out)
{
    std::string reg;
    for (const char* word : {"fields", "records", "position", "name", "kind", "width", "recno",
                             "f1", "f5", "BLOB", "INTEGER", "PRIMARY KEY", "NOT NULL",
                             "CREATE TABLE ", "ATKT", "110105199405164657"})
        reg += dictEntry(word);
    reg += dictEntry(std::string("SQLite format 3\0", 16));
    for (const std::string& name : fieldNames())
        reg += dictEntry(name);
    std::string text;
    // As GB18030 bytes, A1 A1 is the wide blank U+3000 and 84 31 A4 37 is U+FFFD. As units with
    // the low byte first, 00 D8 and 00 DC are the surrogates D800 and DC00, and 00 30 is U+3000
    // again. The entries with a NUL need their length given, or they would end there.
    for (const std::string& bytes :
         {std::string("\xA1\xA1"), std::string(" "), std::string("\t"), std::string("\x81\x30\x81\x30"),
          std::string("\x84\x31\xA4\x37"), std::string("\xFF\xFE"), std::string("\xFE\xFF"),
          std::string("\x00\xD8", 2), std::string("\x00\xDC", 2), std::string("\x00\x00", 2),
          std::string("\x00\x30", 2)})
        text += dictEntry(bytes);
    if (!fuzzsupport::writeFile((out / "fuzz_register.dict").string(),
                                reinterpret_cast<const uint8_t*>(reg.data()), reg.size()) ||
        !fuzzsupport::writeFile((out / "fuzz_text.dict").string(),
                                reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        die("cannot write the dictionaries");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        die("usage: make_seeds OUT_DIR");
    fuzzsupport::quietQtMessages();
    const fs::path out = fs::absolute(argv[1]);
    for (const char* sub : {"fuzz_register", "fuzz_text", "fuzz_csv", "fuzz_xlsx"}) {
        // Clears just the four corpus folders, so seeds of an earlier run and inputs a fuzzer
        // added there are gone, while anything else in the output folder stays.
        fs::remove_all(out / sub);
        fs::create_directories(out / sub);
    }
    // Must be set before registerSeeds, which builds its databases in this folder.
    gWork = fuzzsupport::makePrivateFolder("make_seeds");
    registerSeeds(out / "fuzz_register");
    textSeeds(out / "fuzz_text");
    csvSeeds(out / "fuzz_csv");
    xlsxSeeds(out / "fuzz_xlsx");
    dictionaries(out);
    std::printf("make_seeds: %d seed files in %s\n", gWritten, out.string().c_str());
    return 0;
}
