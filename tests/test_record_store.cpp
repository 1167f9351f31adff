#include "register/RecordStore.h"
#include "support/SqliteProbe.h"
#include "support/WorkFolder.h"

#include <QTest>

namespace {

const Text kStoreFile = "store.edb";

std::vector<FieldSpec> twoFields()
{
    std::vector<FieldSpec> fields(2);
    fields[0].name = "编号";
    fields[0].kind = FieldKind::Text;
    fields[0].width = 4;
    fields[1].name = "名称";
    fields[1].kind = FieldKind::Text;
    return fields;
}

// A store of these records, closed again.
void makeStore(RecordStore& store, const std::vector<std::vector<Text>>& records)
{
    QVERIFY(store.create(kStoreFile, twoFields()));
    QVERIFY(store.open(kStoreFile, RecordStore::Access::ReadWrite));
    for (const std::vector<Text>& record : records)
        store.append(record);
    QVERIFY(store.close());
}

// A store of `count` records numbered "1".."count", name "n<k>".
void makeStore(RecordStore& store, int count)
{
    std::vector<std::vector<Text>> records;
    for (int i = 1; i <= count; ++i)
        records.push_back({std::to_string(i), "n" + std::to_string(i)});
    makeStore(store, records);
}

}  // namespace

class RecordStoreTest : public QObject {
    Q_OBJECT
private slots:
    void aNewFieldSpecHasTheDefaults()
    {
        const FieldSpec field;
        QCOMPARE(field.name, Text());
        QCOMPARE(field.kind, FieldKind::None);
        QCOMPARE(field.width, 20);
        QCOMPARE(static_cast<int>(FieldKind::Text), 10);
    }

    void valuesReadBackExactly()
    {
        WorkFolder folder;
        RecordStore store;
        makeStore(store, {{"", " 中 "}, {"0002", "二"}});

        QVERIFY(store.open(kStoreFile));
        QCOMPARE(store.fields().size(), size_t{2});
        QCOMPARE(store.fields()[0].name, Text("编号"));
        QCOMPARE(store.fields()[0].width, 4);
        QCOMPARE(store.fields()[1].width, 20);
        store.goTo(1);
        QCOMPARE(store.readField("编号"), Text());
        QCOMPARE(store.readField("名称"), Text(" 中 "));
        QCOMPARE(store.readField("没有"), Text());
        store.goTo(2);
        QCOMPARE(store.readField("编号"), Text("0002"));
        store.close();

        // An empty value is an empty BLOB, not NULL; values keep their GBK bytes.
        SqliteProbe probe(folder.file("store.edb"));
        QCOMPARE(probe.value("SELECT typeof(f1) || length(f1) FROM records WHERE recno = 1"),
                 QByteArray("blob0"));
        QCOMPARE(probe.value("SELECT hex(f2) FROM records WHERE recno = 2"), QByteArray("B6FE"));
    }

    void searchRunsFromTheCurrentRecordOnward()
    {
        WorkFolder folder;
        RecordStore store;
        makeStore(store, 5);
        QVERIFY(store.open(kStoreFile));

        int shown = 0;
        const auto numberIs = [&](const char* wanted) {
            return [&store, &shown, wanted] {
                ++shown;
                return store.readField("编号") == wanted;
            };
        };
        store.goTo(2);
        QVERIFY(store.search(numberIs("4")));
        QCOMPARE(shown, 3);
        QCOMPARE(store.readField("名称"), Text("n4"));
        // A match on the current record is found without moving.
        QVERIFY(store.search(numberIs("4")));
        QCOMPARE(store.readField("名称"), Text("n4"));
        // Records before the current one are not searched.
        QVERIFY(!store.search(numberIs("1")));
        QCOMPARE(store.readField("名称"), Text());
        store.goTo(1);
        QVERIFY(store.search(numberIs("1")));
        QCOMPARE(store.readField("名称"), Text("n1"));
    }

    // Naming the field a condition reads only narrows what the scan fetches.
    void aSearchNamingItsFieldFindsTheSame_data()
    {
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("the field it reads") << QByteArray("编号");
        QTest::newRow("another field") << QByteArray("名称");
        QTest::newRow("no such field") << QByteArray("没有");
    }
    void aSearchNamingItsFieldFindsTheSame()
    {
        QFETCH(QByteArray, named);
        WorkFolder folder;
        RecordStore store;
        makeStore(store, 5);
        QVERIFY(store.open(kStoreFile));
        for (const char* wanted : {"3", "5", "9"}) {
            store.goTo(1);
            const bool found = store.search(
                // Reads the other field only on the records that do not match.
                [&] { return store.fieldView("编号") == wanted || store.readField("名称") == "none"; },
                named.toStdString());
            QCOMPARE(found, std::string_view(wanted) != "9");
            QCOMPARE(store.readField("名称"), found ? "n" + Text(wanted) : Text());
            QCOMPARE(store.readField("编号"), found ? Text(wanted) : Text());
        }
    }

    // Views of several fields stay valid together while one record is current.
    void viewsOfOneRecordStayValidTogether()
    {
        WorkFolder folder;
        RecordStore store;
        makeStore(store, {{"1", "name of record 01"}, {"2", "name of record 02"}});
        QVERIFY(store.open(kStoreFile));
        store.goTo(1);
        QStringList seen;
        store.search(
            [&] {
                const TextView name = store.fieldView("名称");
                const TextView number = store.fieldView("编号");
                const TextView nameAgain = store.fieldView("名称");
                seen << QString::fromStdString(Text(name)) + "|" +
                            QString::fromStdString(Text(number)) + "|" +
                            QString::fromStdString(Text(nameAgain));
                return false;
            },
            "编号");
        QCOMPARE(seen, (QStringList{"name of record 01|1|name of record 01",
                                    "name of record 02|2|name of record 02"}));
    }

    // Whatever its header asks for, reading a store leaves nothing beside it.
    void aStoreInWalModeIsReadWithoutFilesBesideIt()
    {
        WorkFolder folder;
        RecordStore store;
        makeStore(store, 3);
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(folder.file("store.edb")).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const QByteArray before = fileDigest(folder.file("store.edb"));
        QVERIFY(store.open(kStoreFile));
        store.goTo(1);
        QVERIFY(store.search([&] { return store.fieldView("编号") == "3"; }, "编号"));
        QCOMPARE(store.readField("名称"), Text("n3"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.edb"});
        store.close();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.edb"});
        QCOMPARE(fileDigest(folder.file("store.edb")), before);
    }

    void withoutAnOpenStoreNothingHappens()
    {
        WorkFolder folder;
        RecordStore store;
        store.goTo(1);
        store.append({"1", "x"});
        bool asked = false;
        QVERIFY(!store.search([&] { return asked = true; }));
        QVERIFY(!asked);
        QCOMPARE(store.readField("编号"), Text());
        QVERIFY(store.close());
        QVERIFY(!QFile::exists(folder.file("store.edb")));
    }

    void createNeverTakesOverAnExistingFile()
    {
        WorkFolder folder;
        writeFile(folder.file("store.edb"), "keep me");
        RecordStore store;
        QVERIFY(!store.create(kStoreFile, twoFields()));
        QFile file(folder.file("store.edb"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    void createRefusesABadLayout_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("no fields") << 0;
        QTest::newRow("empty name") << 1;
        QTest::newRow("no kind") << 2;
        QTest::newRow("duplicate name") << 3;
    }
    void createRefusesABadLayout()
    {
        QFETCH(int, fault);
        WorkFolder folder;
        std::vector<FieldSpec> fields = twoFields();
        switch (fault) {
        case 0: fields.clear(); break;
        case 1: fields[1].name.clear(); break;
        case 2: fields[1].kind = FieldKind::None; break;
        case 3: fields[1].name = fields[0].name; break;
        }
        RecordStore store;
        QVERIFY(!store.create(kStoreFile, fields));
        QVERIFY(!QFile::exists(folder.file("store.edb")));
    }

    void aFailedAppendIsReportedByClose()
    {
        WorkFolder folder;
        RecordStore store;
        QVERIFY(store.create(kStoreFile, twoFields()));
        QVERIFY(store.open(kStoreFile, RecordStore::Access::ReadWrite));
        store.append({"1", "a"});
        store.append({"12345", "wider than its field"});
        QVERIFY(!store.close());
        // Nothing of the failed batch is kept.
        QCOMPARE(SqliteProbe(folder.file("store.edb")).value("SELECT count(*) FROM records"),
                 QByteArray("0"));
    }

    void aStoreOpenedForReadingIsNeverWritten()
    {
        WorkFolder folder;
        RecordStore store;
        makeStore(store, 3);
        const QByteArray before = fileDigest(folder.file("store.edb"));
        QVERIFY(store.open(kStoreFile));
        store.append({"4", "n4"});
        store.goTo(1);
        QVERIFY(store.search([&] { return store.readField("编号") == "3"; }));
        QVERIFY(!store.close());
        QCOMPARE(fileDigest(folder.file("store.edb")), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void filesThatAreNoStoreDoNotOpen_data()
    {
        QTest::addColumn<QByteArray>("setupSql");
        QTest::addColumn<QByteArray>("rawBytes");
        QTest::newRow("zero length") << QByteArray() << QByteArray("");
        QTest::newRow("garbage") << QByteArray() << QByteArray(5000, '\x5A');
        QTest::newRow("sqlite header then garbage")
            << QByteArray() << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x01');
        QTest::newRow("another database")
            << QByteArray("CREATE TABLE people(name TEXT); INSERT INTO people VALUES('a');")
            << QByteArray();
        QTest::newRow("our tables without our mark")
            << QByteArray("CREATE TABLE fields (position INTEGER PRIMARY KEY, name BLOB, kind INTEGER,"
                          " width INTEGER); CREATE TABLE records (recno INTEGER PRIMARY KEY, f1 BLOB);"
                          "INSERT INTO fields VALUES (1, 'a', 10, 20);")
            << QByteArray();
        QTest::newRow("our mark, fields of another shape")
            << QByteArray("PRAGMA application_id = 1096043348; CREATE TABLE fields (x);")
            << QByteArray();
        QTest::newRow("our mark, fields a view that never ends")
            << QByteArray("PRAGMA application_id = 1096043348; CREATE VIEW fields AS WITH RECURSIVE"
                          " n(position) AS (SELECT 1 UNION ALL SELECT position + 1 FROM n) SELECT"
                          " position, 'a' AS name, 10 AS kind, 20 AS width FROM n; CREATE TABLE"
                          " records (recno INTEGER PRIMARY KEY, f1 BLOB);")
            << QByteArray();
        QTest::newRow("our mark, a record column missing")
            << QByteArray("PRAGMA application_id = 1096043348; CREATE TABLE fields (position INTEGER"
                          " PRIMARY KEY, name BLOB, kind INTEGER, width INTEGER); INSERT INTO fields"
                          " VALUES (1, 'a', 10, 20), (2, 'b', 10, 20); CREATE TABLE records (recno"
                          " INTEGER PRIMARY KEY, f1 BLOB);")
            << QByteArray();
    }
    void filesThatAreNoStoreDoNotOpen()
    {
        QFETCH(QByteArray, setupSql);
        QFETCH(QByteArray, rawBytes);
        WorkFolder folder;
        const QString path = folder.file("store.edb");
        if (setupSql.isEmpty()) {
            writeFile(path, rawBytes);
        } else {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, setupSql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const QByteArray before = fileDigest(path);

        RecordStore store;
        QVERIFY(!store.open(kStoreFile));
        QVERIFY(!store.isOpen());
        store.goTo(1);
        QVERIFY(!store.search([] { return true; }));
        QCOMPARE(store.readField("a"), Text());
        store.close();
        QCOMPARE(fileDigest(path), before);
    }

};

QTEST_GUILESS_MAIN(RecordStoreTest)
#include "test_record_store.moc"
