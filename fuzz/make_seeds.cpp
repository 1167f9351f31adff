// make_seeds OUT_DIR
//
// Writes the fuzzers' starting corpora, made afresh on every run instead of
// kept as binaries in the repository:
//   OUT_DIR/register/  register files: the real one, made by the program's own
//                      code as on its first start, cut-off copies of it, other
//                      SQLite files, files that are almost stores, garbage
//   OUT_DIR/text/      GBK texts, typed ID numbers, UTF-16 strings
//   OUT_DIR/register.dict, OUT_DIR/text.dict   libFuzzer dictionaries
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
#include <vector>

namespace fs = std::filesystem;

namespace {

// The store's mark in the SQLite header ("ATKT"); RecordStore.cpp keeps its
// own copy private, and a seed that lacks it gets no further than the check.
constexpr int kApplicationId = 0x41544B54;

std::string gWork;  // a scratch folder for the SQLite files being built
int gWritten = 0;

[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "make_seeds: %s\n", why.c_str());
    std::exit(1);
}

void writeSeed(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    if (!fuzzsupport::writeFile((dir / name).string(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size()))
        die("cannot write " + (dir / name).string());
    ++gWritten;
}

void exec(sqlite3* db, const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        die("sqlite: " + sql + ": " + (message ? message : "?"));
}

// Builds an SQLite file in the scratch folder and returns its bytes.
std::string buildDatabase(int pageSize, const std::function<void(sqlite3*)>& fill)
{
    const std::string path = gWork + "/build.db";
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        die("cannot make a scratch database");
    exec(db, "PRAGMA page_size = " + std::to_string(pageSize));
    fill(db);
    sqlite3_close(db);
    std::string bytes;
    if (!fuzzsupport::readFile(path, bytes))
        die("cannot read the scratch database back");
    ::unlink(path.c_str());
    return bytes;
}

// A value for a prepared statement: a BLOB of these bytes, or TEXT, or NULL.
struct Value {
    enum Kind { Blob, String, Null, Integer } kind = Blob;
    std::string bytes;
    sqlite3_int64 number = 0;
};
Value blob(std::string bytes) { return {Value::Blob, std::move(bytes), 0}; }
Value textValue(std::string bytes) { return {Value::String, std::move(bytes), 0}; }
Value null() { return {Value::Null, {}, 0}; }
Value integer(sqlite3_int64 n) { return {Value::Integer, {}, n}; }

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

std::string placeholders(size_t count)
{
    std::string list;
    for (size_t i = 1; i <= count; ++i)
        list += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return list;
}

const std::vector<std::string>& fieldNames()
{
    static const std::vector<std::string> names = {
        CandidateRegister::kName, CandidateRegister::kIdNumber, CandidateRegister::kAdmissionNumber,
        CandidateRegister::kExamTime, CandidateRegister::kRemarks};
    return names;
}

// How a nearly-right store departs from the real layout.
struct StoreShape {
    int applicationId = kApplicationId;
    int userVersion = 1;
    // position, name, kind, width of each row of `fields`
    std::vector<std::vector<Value>> fields;
    std::string recordsTable;  // its CREATE TABLE statement; empty for none
    std::vector<std::vector<Value>> records;
};

std::vector<std::vector<Value>> realFields()
{
    std::vector<std::vector<Value>> rows;
    const std::vector<FieldSpec> layout = CandidateRegister::layout();
    for (size_t i = 0; i < layout.size(); ++i)
        rows.push_back({integer(static_cast<sqlite3_int64>(i + 1)), blob(layout[i].name),
                        integer(static_cast<int>(layout[i].kind)), integer(layout[i].width)});
    return rows;
}

const char* kRealRecordsTable =
    "CREATE TABLE records (recno INTEGER PRIMARY KEY, f1 BLOB NOT NULL, f2 BLOB NOT NULL, "
    "f3 BLOB NOT NULL, f4 BLOB NOT NULL, f5 BLOB NOT NULL)";

std::vector<Value> seedRow(size_t index, Value recno = null())
{
    const std::vector<Text> values = seedRecord(seedCandidates()[index]);
    std::vector<Value> row = {std::move(recno)};
    for (const Text& v : values)
        row.push_back(blob(v));
    return row;
}

std::string buildStore(const StoreShape& shape)
{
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
    fs::current_path(folder);
    {
        RecordStore store;
        const FileSystem fileSystem;
        CandidateRegister candidates(store, fileSystem);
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

std::string withPageSize(const std::string& original, int pageSize)
{
    const std::string path = gWork + "/resize.db";
    if (!fuzzsupport::writeFile(path, reinterpret_cast<const uint8_t*>(original.data()),
                                original.size()))
        die("cannot write the copy to resize");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the copy to resize");
    exec(db, "PRAGMA page_size = " + std::to_string(pageSize) + "; VACUUM");
    sqlite3_close(db);
    std::string bytes;
    fuzzsupport::readFile(path, bytes);
    ::unlink(path.c_str());
    return bytes;
}

// xorshift64*: the same garbage on every run.
std::string garbage(size_t size, uint64_t seed)
{
    std::string bytes(size, '\0');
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
    for (size_t length : {size_t{1}, size_t{16}, size_t{99}, size_t{100}, size_t{101}, size_t{512},
                          size_t{1024}, size_t{4096}, size_t{4097}, real.size() / 2, real.size() - 1})
        if (length < real.size())
            writeSeed(dir, "register-cut-" + std::to_string(length) + ".edb", real.substr(0, length));
    for (size_t length : {size_t{100}, size_t{512}, size_t{1000}, size_t{1024}, size_t{1536},
                          small.size() / 2, small.size() - 1})
        if (length < small.size())
            writeSeed(dir, "register-512-cut-" + std::to_string(length) + ".edb",
                      small.substr(0, length));

    writeSeed(dir, "zero-length", "");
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
    writeSeed(dir, "our-tables-other-columns.db", buildDatabase(512, [](sqlite3* db) {
                  exec(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
                  exec(db, "CREATE TABLE fields (a, b); CREATE TABLE records (x, y)");
                  exec(db, "INSERT INTO fields VALUES (1, 2); INSERT INTO records VALUES (3, 4)");
              }));

    // Stores that are right in all but one thing.
    StoreShape base;
    base.fields = realFields();
    base.recordsTable = kRealRecordsTable;
    for (size_t i = 0; i < 3; ++i)
        base.records.push_back(seedRow(i));
    writeSeed(dir, "store-3-rows.db", buildStore(base));

    auto variant = [&](const char* name, const std::function<void(StoreShape&)>& change) {
        StoreShape shape = base;
        change(shape);
        writeSeed(dir, std::string("store-") + name + ".db", buildStore(shape));
    };
    variant("unmarked", [](StoreShape& s) { s.applicationId = 0; });
    variant("version-2", [](StoreShape& s) { s.userVersion = 2; });
    variant("no-records-table", [](StoreShape& s) { s.recordsTable.clear(); s.records.clear(); });
    variant("no-records", [](StoreShape& s) { s.records.clear(); });
    variant("no-fields", [](StoreShape& s) { s.fields.clear(); });
    variant("kind-0", [](StoreShape& s) { s.fields[2][2] = integer(0); });
    variant("width-0", [](StoreShape& s) { s.fields[1][3] = integer(0); });
    variant("width-huge", [](StoreShape& s) { s.fields[1][3] = integer(1ll << 40); });
    variant("same-name-twice", [](StoreShape& s) { s.fields[3][1] = s.fields[0][1]; });
    variant("empty-name", [](StoreShape& s) { s.fields[4][1] = blob(""); });
    variant("name-as-text", [](StoreShape& s) { s.fields[1][1] = textValue(s.fields[1][1].bytes); });
    variant("position-gap", [](StoreShape& s) { s.fields[4][0] = integer(7); });
    variant("six-fields", [](StoreShape& s) {
        s.fields.push_back({integer(6), blob("extra"), integer(10), integer(20)});
    });
    variant("four-columns", [](StoreShape& s) {
        s.recordsTable = "CREATE TABLE records (recno INTEGER PRIMARY KEY, f1, f2, f3, f4)";
        for (auto& row : s.records)
            row.pop_back();
    });
    variant("text-values", [](StoreShape& s) {
        for (auto& row : s.records)
            for (size_t i = 1; i < row.size(); ++i)
                row[i] = textValue(row[i].bytes);
    });
    variant("null-and-number-values", [](StoreShape& s) {
        s.recordsTable = "CREATE TABLE records (recno INTEGER PRIMARY KEY, f1, f2, f3, f4, f5)";
        s.records[0][1] = null();
        s.records[0][2] = integer(110105199405164657ll);
        s.records[1][3] = null();
    });
    variant("odd-values", [](StoreShape& s) {
        s.records[0][1] = blob(std::string(300, 'x'));    // wider than its field
        s.records[0][3] = blob(std::string("A\0B", 3));    // a NUL inside
        s.records[1][1] = blob("");
        s.records[2][1] = blob("\xB0");                     // a lead byte cut off
    });
    variant("odd-record-numbers", [](StoreShape& s) {
        s.records[0][0] = integer(0);
        s.records[1][0] = integer(-5);
        s.records[2][0] = integer(1ll << 62);
    });
    variant("same-id-twice", [](StoreShape& s) {
        s.records.push_back(seedRow(0));
        s.records.back()[1] = blob("second");
    });

    for (size_t size : {size_t{1}, size_t{64}, size_t{512}, size_t{4096}})
        writeSeed(dir, "garbage-" + std::to_string(size), garbage(size, size));
    writeSeed(dir, "garbage-with-header",
              std::string("SQLite format 3\0", 16) + garbage(4080, 7));
    writeSeed(dir, "garbage-after-real-header", small.substr(0, 100) + garbage(924, 11));
}

std::string utf16Bytes(const QString& text)
{
    std::string bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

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
    auto seed = [&](const std::string& bytes) { writeSeed(dir, "text-" + std::to_string(++n), bytes); };
    const auto candidates = seedCandidates();
    for (size_t i = 0; i < candidates.size(); i += 10) {
        seed(candidates[i].name);
        seed(std::string(candidates[i].name) + " " + candidates[i].idNumber);
    }
    seed(kSeedExamTime);
    seed(kSeedRemarks);
    const Text fullWidthSpace = textcodec::toText(QString(QChar(0x3000)));
    seed(fullWidthSpace + "110105199405164657\t ");
    seed(" \t" + fullWidthSpace + fullWidthSpace);
    seed(textcodec::toText(QStringView(u"\u00E9\u20AC").toString() + QString::fromUcs4(U"\U00020000\U0001F600")));
    seed("110105199405164657\xB0");          // a lead byte cut off at the end
    seed("\x81\x30\x81");                      // a four-byte character cut off
    seed(std::string("\x80\xFF\x00\x7F", 4));  // bytes that open no character
    seed(utf16Bytes(QStringView(u"\u5F20\u4F1F 110105199405164657").toString()));
    seed(utf16Units({0xD83D, 0xDE00, 0x3000, 0x0041}));  // a surrogate pair
    seed(utf16Units({0xD800, 0x0041, 0xDC00}));          // lone surrogates
    seed(utf16Units({0x0041, 0x0000, 0x0042, 0xDBFF}));  // a NUL; a high surrogate at the end
    seed(utf16Units({0xE000, 0xF8FF, 0xFFFD, 0xFFFF}));  // private use and specials
}

std::string dictEntry(const std::string& bytes)
{
    std::string entry = "\"";
    char buf[8];
    for (const unsigned char c : bytes) {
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
    for (const std::string& bytes :
         {std::string("\xA1\xA1"), std::string(" "), std::string("\t"), std::string("\x81\x30\x81\x30"),
          std::string("\x84\x31\xA4\x37"), std::string("\xFF\xFE"), std::string("\xFE\xFF"),
          std::string("\x00\xD8", 2), std::string("\x00\xDC", 2), std::string("\x00\x00", 2),
          std::string("\x00\x30", 2)})
        text += dictEntry(bytes);
    if (!fuzzsupport::writeFile((out / "register.dict").string(),
                                reinterpret_cast<const uint8_t*>(reg.data()), reg.size()) ||
        !fuzzsupport::writeFile((out / "text.dict").string(),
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
    for (const char* sub : {"register", "text"}) {
        fs::remove_all(out / sub);
        fs::create_directories(out / sub);
    }
    gWork = fuzzsupport::makePrivateFolder("make_seeds");
    registerSeeds(out / "register");
    textSeeds(out / "text");
    dictionaries(out);
    std::printf("make_seeds: %d seed files in %s\n", gWritten, out.string().c_str());
    return 0;
}
