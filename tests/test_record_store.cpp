/*
 * Takes RecordStore through creating, filling, reading, searching and closing a store file, and
 * opens the closed file with SqliteProbe where the stored bytes themselves matter. The cases share
 * one relative file name, so each makes its WorkFolder first and the file lands there. Records are
 * numbered from 1, and a store has a current record that goTo sets, searches move and readField
 * reads. Writing needs a store opened for ReadWrite, and close tells whether the batch was kept.
 * The last test runs the store over the register file cases shared through RegisterFileCases.h.
 */
#include "platform/Joined.h"
#include "platform/TextCodec.h"
#include "register/RecordStore.h"
#include "support/RegisterFileCases.h"
#include "support/SqliteProbe.h"
#include "support/WorkFolder.h"

#include <QTest>

#include <string>
#include <sys/stat.h>

namespace {

// Relative on purpose: it resolves inside the current test's WorkFolder, where the tests then look
// for it through folder.file().
const Text kStoreFile = Text::fromBytes("store.edb");

Text ascii(std::string_view bytes) { return Text::fromBytes(bytes); }

const Text& numberField() { return gbk<u"编号">(); }
const Text& nameField() { return gbk<u"名称">(); }
const Text& missingField() { return gbk<u"没有">(); }

QByteArray hex(TextView text) { return QByteArray(text.data(), int(text.size())).toHex(); }

// The number field takes 4 bytes, so "0002" just fits and "12345" does not; the name field keeps
// the default width of 20. Both have a name and a kind, which create insists on.
std::vector<FieldDefinition> twoFields()
{
    std::vector<FieldDefinition> fields(2);
    fields[0].name = numberField();
    fields[0].kind = FieldKind::Text;
    fields[0].width = 4;
    fields[1].name = nameField();
    fields[1].kind = FieldKind::Text;
    return fields;
}

// A store of these records, closed again.
void makeStore(RecordStore& store, const std::vector<std::vector<Text>>& records)
{
    // create lays out the file, and a separate open for ReadWrite is needed before append. A
    // QVERIFY that fails in here returns from this helper only, not from the test that called it.
    QVERIFY(store.create(kStoreFile, twoFields()));
    QVERIFY(store.open(kStoreFile, RecordStore::Access::ReadWrite));
    for (const std::vector<Text>& record : records)
        QVERIFY(store.append(record));
    // The close is checked too, since a batch that failed is reported there.
    QVERIFY(store.close());
}

// A store of `count` records numbered "1".."count", name "n<k>".
void makeStore(RecordStore& store, int count)
{
    // With a count of 2 the records are ("1", "n1") and ("2", "n2"). The number field's width of 4
    // holds numbers up to 9999.
    std::vector<std::vector<Text>> records;
    for (int i = 1; i <= count; ++i)
        records.push_back({ascii(std::to_string(i)), ascii(joined("n", i))});
    makeStore(store, records);
}

// Opens the register as the window does and says what it shows.
int openAsTheWindowDoes()
{
    // The result of open is not looked at: the report is taken from the store as it stands
    // afterwards, opened or not.
    RecordStore store;
    store.open(CandidateRegister::fileName());
    return reportOf(store);
}

}  // namespace

class RecordStoreTest : public QObject {
    Q_OBJECT
private slots:
    void aNewFieldDefinitionHasTheDefaults()
    {
        const FieldDefinition field;
        QCOMPARE(field.name, Text());
        QCOMPARE(field.kind, FieldKind::None);
        QCOMPARE(field.width, 20);
        // Pins the number behind the enum value, so that renumbering the kinds fails here.
        QCOMPARE(static_cast<int>(FieldKind::Text), 10);
    }

    void valuesReadBackExactly()
    {
        WorkFolder folder;
        RecordStore store;
        // The first record has an empty number and a name with a space on either side, to show
        // that neither is dropped or trimmed.
        makeStore(store, {{Text(), gbk<u" 中 ">()}, {ascii("0002"), gbk<u"二">()}});

        QVERIFY(store.open(kStoreFile));
        QCOMPARE(store.fields().size(), size_t{2});
        // The expected bytes are written out by hand, so the check does not lean on the gbk helper
        // that made the names.
        QCOMPARE(hex(store.fields()[0].name), QByteArray("b1e0bac5"));  // 编号
        QCOMPARE(store.fields()[0].width, 4);
        QCOMPARE(store.fields()[1].width, 20);
        store.goTo(1);
        QCOMPARE(store.readField(numberField()), Text());
        QCOMPARE(hex(store.readField(nameField())), QByteArray("20d6d020"));  // " 中 "
        // A field the store does not have reads as empty, just as an empty value does.
        QCOMPARE(store.readField(missingField()), Text());
        store.goTo(2);
        QCOMPARE(store.readField(numberField()), ascii("0002"));
        // Asked for while the cursor stands on record 2: record() goes by the number it is given.
        QCOMPARE(store.record(1), std::optional(std::vector<Text>{Text(), gbk<u" 中 ">()}));
        QCOMPARE(store.record(3), std::nullopt);
        QCOMPARE(store.recordCount(), 2LL);
        store.close();

        // An empty value is an empty BLOB, not NULL; values keep their GBK bytes.
        SqliteProbe probe(folder.file("store.edb"));
        // The two results are joined into one string: "blob" and 0 give "blob0". For a NULL,
        // length would be NULL and so would the whole expression.
        QCOMPARE(probe.value("SELECT typeof(f1) || length(f1) FROM records WHERE recno = 1"),
                 QByteArray("blob0"));
        // Columns are named by position from 1, so f2 holds the name field.
        QCOMPARE(probe.value("SELECT hex(f2) FROM records WHERE recno = 2"), QByteArray("B6FE"));
        QCOMPARE(probe.value("SELECT hex(name) FROM fields WHERE position = 2"),
                 QByteArray("C3FBB3C6"));  // 名称
    }

    void searchRunsFromTheCurrentRecordOnward()
    {
        WorkFolder folder;
        RecordStore store;
        makeStore(store, 5);
        QVERIFY(store.open(kStoreFile));

        int shown = 0;
        // Makes a condition for one wanted number and counts its calls in shown. The wanted
        // pointer is copied, as the inner function outlives the call that made it.
        const auto numberIs = [&](const char* wanted) {
            return [&store, &shown, wanted] {
                ++shown;
                return store.readField(numberField()) == ascii(wanted);
            };
        };
        store.goTo(2);
        QVERIFY(store.search(numberIs("4")));
        // Starting on record 2, the condition is asked of records 2, 3 and 4.
        QCOMPARE(shown, 3);
        QCOMPARE(store.readField(nameField()), ascii("n4"));
        // A match on the current record is found without moving.
        QVERIFY(store.search(numberIs("4")));
        QCOMPARE(store.readField(nameField()), ascii("n4"));
        // Records before the current one are not searched.
        QVERIFY(!store.search(numberIs("1")));
        // The search went from record 4 past the last one, and with no current record a field
        // reads as empty. The goTo below is needed before anything can be found again.
        QCOMPARE(store.readField(nameField()), Text());
        store.goTo(1);
        QVERIFY(store.search(numberIs("1")));
        QCOMPARE(store.readField(nameField()), ascii("n1"));
    }

    // Leaving the comparison to SQLite finds what the generic search finds,
    // from the same record on, and leaves the cursor on the same record.
    void anEqualitySearchFindsWhatTheGenericSearchFinds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("wanted");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("found");  // 0: none
        QTest::newRow("a number, from the start") << QStringLiteral(u"编号") << QByteArray("3") << 1 << 3;
        QTest::newRow("a number, on it") << QStringLiteral(u"编号") << QByteArray("3") << 3 << 3;
        QTest::newRow("a number, past it") << QStringLiteral(u"编号") << QByteArray("3") << 4 << 0;
        QTest::newRow("the last number") << QStringLiteral(u"编号") << QByteArray("5") << 1 << 5;
        QTest::newRow("no such number") << QStringLiteral(u"编号") << QByteArray("9") << 1 << 0;
        // Matches nothing because each of the five numbers has a value; an empty one would be
        // found only if stored.
        QTest::newRow("an empty value") << QStringLiteral(u"编号") << QByteArray("") << 1 << 0;
        QTest::newRow("a name") << QStringLiteral(u"名称") << QByteArray("n2") << 1 << 2;
        QTest::newRow("a name in another field") << QStringLiteral(u"编号") << QByteArray("n2") << 1 << 0;
        QTest::newRow("no such field") << QStringLiteral(u"没有") << QByteArray("3") << 1 << 0;
    }
    void anEqualitySearchFindsWhatTheGenericSearchFinds()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, wanted);
        QFETCH(int, from);
        QFETCH(int, found);
        WorkFolder folder;
        RecordStore store;
        makeStore(store, 5);
        QVERIFY(store.open(kStoreFile));
        const Text fieldName = textcodec::toText(field);
        const Text value = ascii(wanted.toStdString());

        // Both searches must start on the same record. The first one moves the cursor, so it is
        // set again before the second.
        store.goTo(from);
        const bool generic = store.search([&] { return store.readField(fieldName) == value; });
        const Text genericNumber = store.readField(numberField());
        store.goTo(from);
        const bool equal = store.searchEqual(fieldName, value);
        QCOMPARE(equal, generic);
        // The number read back shows where each search left the cursor: the found record's number,
        // or empty after a miss.
        QCOMPARE(store.readField(numberField()), genericNumber);

        // Agreement alone would pass if both searches were wrong in the same way, so the result is
        // also held against the table.
        QCOMPARE(equal, found != 0);
        QCOMPARE(genericNumber, found ? ascii(std::to_string(found)) : Text());
        // The starting record is passed in here, as the cursor has already moved. "3" from record
        // 3 gives 3, and from record 4 gives nothing.
        QCOMPARE(store.firstRecordWhere(fieldName, value, from),
                 found ? std::optional<long long>(found) : std::nullopt);
    }

    // Fields read inside a search's condition are the current record's, however
    // many and in whatever order.
    void fieldsReadDuringASearchAreTheCurrentRecords()
    {
        WorkFolder folder;
        RecordStore store;
        // The names have the same length and differ only in the last digit, so a value left over
        // from the record before would show.
        makeStore(store, {{ascii("1"), ascii("name of record 01")},
                          {ascii("2"), ascii("name of record 02")}});
        QVERIFY(store.open(kStoreFile));
        store.goTo(1);
        QStringList seen;
        store.search([&] {
            const Text name = store.readField(nameField());
            const Text number = store.readField(numberField());
            // The name is read again after another field, to show that reading the number did not
            // disturb it.
            const Text nameAgain = store.readField(nameField());
            seen << QString::fromLatin1(name.bytes()) + "|" + QString::fromLatin1(number.bytes()) +
                        "|" + QString::fromLatin1(nameAgain.bytes());
            // Never a match, so the search goes through both records.
            return false;
        });
        QCOMPARE(seen, (QStringList{"name of record 01|1|name of record 01",
                                    "name of record 02|2|name of record 02"}));
    }

    void withoutAnOpenStoreNothingHappens()
    {
        WorkFolder folder;
        RecordStore store;
        store.goTo(1);
        QVERIFY(!store.append({ascii("1"), ascii("x")}));
        bool asked = false;
        // The condition notes that it was asked and would match at once, so a single call would
        // show both in asked and in the result.
        QVERIFY(!store.search([&] { return asked = true; }));
        QVERIFY(!asked);
        QVERIFY(!store.searchEqual(numberField(), ascii("1")));
        QCOMPARE(store.readField(numberField()), Text());
        QCOMPARE(store.firstRecordWhere(numberField(), ascii("1")), std::nullopt);
        QCOMPARE(store.record(1), std::nullopt);
        QCOMPARE(store.recordCount(), 0LL);
        // Closing with nothing open succeeds, even though the append above was refused.
        QVERIFY(store.close());
        QVERIFY(!QFile::exists(folder.file("store.edb")));
    }

    void createNeverTakesOverAnExistingFile()
    {
        WorkFolder folder;
        // Not even a database, so create has to refuse because the file exists, whatever is in it.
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
        // Starts from a layout create accepts, and each case spoils one thing in it.
        std::vector<FieldDefinition> fields = twoFields();
        switch (fault) {
        case 0: fields.clear(); break;
        case 1: fields[1].name = Text(); break;
        case 2: fields[1].kind = FieldKind::None; break;
        case 3: fields[1].name = fields[0].name; break;
        }
        RecordStore store;
        QVERIFY(!store.create(kStoreFile, fields));
        QVERIFY(!QFile::exists(folder.file("store.edb")));
    }

    void aStoreIsCreatedReadableByItsOwnerOnly()
    {
        WorkFolder folder;
        RecordStore store;
        makeStore(store, 1);
        struct stat info {};
        QCOMPARE(::stat("store.edb", &info), 0);
        // The mask keeps the permission bits and leaves out the file type that st_mode also
        // carries.
        QCOMPARE(info.st_mode & 07777, mode_t{0600});
    }

    void aFailedAppendIsReportedByClose()
    {
        WorkFolder folder;
        RecordStore store;
        QVERIFY(store.create(kStoreFile, twoFields()));
        QVERIFY(store.open(kStoreFile, RecordStore::Access::ReadWrite));
        QVERIFY(store.append({ascii("1"), ascii("a")}));
        // Five bytes for a field of width 4. The good record before it goes too, as both belong to
        // one batch.
        QVERIFY(!store.append({ascii("12345"), ascii("wider than its field")}));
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
        // Taken once makeStore has closed the file, so it covers the finished store.
        const QByteArray before = fileDigest(folder.file("store.edb"));
        QVERIFY(store.open(kStoreFile));
        QVERIFY(!store.append({ascii("4"), ascii("n4")}));
        store.goTo(1);
        QVERIFY(store.search([&] { return store.readField(numberField()) == ascii("3"); }));
        // The refused append makes close report failure, though the search in between still
        // worked.
        QVERIFY(!store.close());
        QCOMPARE(fileDigest(folder.file("store.edb")), before);
        // The store is the one file in the folder, hidden ones included: reading left no journal
        // beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // The same files the register meets at a start, read by the store alone.
    void whatTheStoreShowsOfAFileInTheRegistersPlace_data() { addRegisterFileRows(); }
    void whatTheStoreShowsOfAFileInTheRegistersPlace()
    {
        QFETCH(int, row);
        // The row's number is the index of its case, so the table rows and registerFileCases()
        // must keep the same order.
        checkRegisterFileCase(registerFileCases()[static_cast<size_t>(row)], openAsTheWindowDoes);
    }
};

QTEST_GUILESS_MAIN(RecordStoreTest)
#include "test_record_store.moc"
