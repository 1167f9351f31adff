/*
 * Checks how a start of the program makes, finds or refuses the register file in the current
 * directory. Many tests run CandidateRegister::openOrCreate in a forked child, which sends its
 * outcome back as a StartReport exit code, so that the child can be killed, stripped of rights or
 * raced against others without touching the test process. registerFault and SqliteProbe then read
 * the file from outside the store, and allEntries shows what else was left in the folder.
 * initTestCase makes one register that the tests of its contents share and do not write to; the
 * others work in a WorkFolder of their own.
 */
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "register/SeedCandidates.h"
#include "support/ChildProcess.h"
#include "support/RegisterFileCases.h"
#include "support/SqliteProbe.h"
#include "support/WorkFolder.h"

#include <QDirIterator>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sys/resource.h>

#include <grp.h>
#include <sys/stat.h>

namespace {

// 25 candidates in room 1 and 16 in room 2.
constexpr int kSeedCount = 41;

// The folder's contents, hidden files and subfolders included, as paths
// relative to it: a left-over seed file or journal shows up here.
QStringList allEntries(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted; lists compared with this one have to
    // be sorted as well.
    entries.sort();
    return entries;
}

// Tells whether a file is still the same one and not a new file with equal bytes under the same
// name. It gives 0 when the file cannot be examined.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

Text ascii(std::string_view bytes) { return Text::fromBytes(bytes); }

// Makes a copy of the bytes, so the result stays good after the text it came from is gone.
QByteArray bytesOf(TextView text) { return QByteArray(text.data(), int(text.size())); }

// Why the file is not a complete, sound register; empty when it is one.
// Read without the program's store, as an outside user would.
QByteArray registerFault(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return "there is no register";
    const SqliteProbe probe(path);
    const QByteArray integrity = probe.value("PRAGMA integrity_check");
    if (integrity != "ok")
        return "integrity check says '" + integrity + "'";
    const QByteArray fields = probe.value("SELECT count(*) FROM fields");
    if (fields != "5")
        return "fields: " + fields;
    const QByteArray records = probe.value("SELECT count(*) FROM records");
    // The lengths are bytes, as the fields are blobs. A GBK name of two or three characters takes
    // 4 or 6, an ID number 18, an admission number such as ABCD-01-01 takes 10, the exam time 20,
    // and a one-character remark 2.
    const QByteArray whole = probe.value(
        "SELECT count(*) FROM records WHERE length(f1) IN (4, 6) AND length(f2) = 18 AND "
        "length(f3) = 10 AND length(f4) = 20 AND length(f5) = 2");
    // Both counts must be 41. A register with 41 records of which one was cut short gives 41 and
    // 40, and the message shows the two numbers.
    if (records != QByteArray::number(kSeedCount) || whole != records)
        return "records: " + records + ", of them whole: " + whole;
    return {};
}

// What a forked copy of the program tells the test about its start.
enum StartReport : int {
    // The values travel as exit codes and have to stay below 128, since reportName reads 128 and
    // above as death by a signal.
    kCreatedAndOpen = 10,  // it published the register and has it open
    kFoundAndOpen = 11,    // it has open a register it did not publish
    kNothingOpen = 12,
    kWrongRegisterOpen = 13,
    kCreatedButNotOpen = 14,
    kCouldNotSetUp = 15,
};

// Makes one start on the given store and turns its state into a report. The store comes by
// reference, so a derived class that overrides open can play a faulty one. What openOrCreate
// returns is held against whether the store is really open, and an open store must show five
// fields and 41 records.
int startAndReport(RecordStore& store)
{
    const FileSystem fileSystem;
    CandidateRegister candidates(store, fileSystem);
    const bool created = candidates.openOrCreate();
    if (!store.isOpen())
        return created ? kCreatedButNotOpen : kNothingOpen;
    if (store.fields().size() != 5 || walkedRecords(store) != kSeedCount)
        return kWrongRegisterOpen;
    return created ? kCreatedAndOpen : kFoundAndOpen;
}

// A start on an ordinary store, the form used wherever no fault of the store itself is wanted.
int startAndReport()
{
    RecordStore store;
    return startAndReport(store);
}

// A start as the window makes it, saying what it shows of the file it found.
int startAsTheWindowDoes()
{
    RecordStore store;
    const FileSystem fileSystem;
    CandidateRegister candidates(store, fileSystem);
    // Making a new register is reported at once as kReseeded; otherwise reportOf describes
    // whatever the store has open, if anything.
    if (candidates.openOrCreate())
        return kReseeded;
    return reportOf(store);
}

// A store on a file system that refuses every open for writing.
class StoreThatCannotWrite : public RecordStore {
public:
    // Opening for reading still goes to the real store, so the failure appears just where the seed
    // file is to be filled.
    bool open(TextView fileName, Access access) override
    {
        return access == Access::ReadWrite ? false : RecordStore::open(fileName, access);
    }
};

// A store whose seed file, before it is opened for filling, has room for
// names of two characters only: the first candidates go in, the first with a
// three-character name is refused.
class StoreThatRefusesLongNames : public RecordStore {
public:
    bool open(TextView fileName, Access access) override
    {
        // The width is in bytes: 4 has room for two GBK characters, while a name of three needs 6.
        // The change is made right before the store opens the file for writing, when the row for
        // field 1 must already be there. If the change fails, the open is refused as well.
        if (access == Access::ReadWrite &&
            !executeOn(QFile::decodeName(FileSystem::nativeName(fileName)),
                       "UPDATE fields SET width = 4 WHERE position = 1"))
            return false;
        return RecordStore::open(fileName, access);
    }
};

// The moments a first start reports, in the order it reaches them; 'S' is
// said by the test's own copy before it starts at all.
char markOf(CandidateRegister::SeedStage stage)
{
    // There is no default label, so a compiler that checks switches over enums can warn when a
    // stage is added without a letter.
    switch (stage) {
    case CandidateRegister::SeedStage::Created: return 'C';
    case CandidateRegister::SeedStage::Filling: return 'F';
    case CandidateRegister::SeedStage::Published: return 'P';
    }
    return '?';
}

// Turns an exit code into words for failure messages. Code 137 gives "died of signal 9", and a
// code that is neither a StartReport value nor a signal is shown as a number.
QByteArray reportName(int code)
{
    switch (code) {
    case kCreatedAndOpen: return "created it and has it open";
    case kFoundAndOpen: return "found it and has it open";
    case kNothingOpen: return "has nothing open";
    case kWrongRegisterOpen: return "has a register open that is not the 41 candidates";
    case kCreatedButNotOpen: return "says it created one but has nothing open";
    case kCouldNotSetUp: return "could not set up the case";
    }
    return code >= 128 ? "died of signal " + QByteArray::number(code - 128)
                       : "exited with " + QByteArray::number(code);
}

// The national check rule for an 18-character ID number.
bool hasValidCheckCharacter(const QByteArray& id)
{
    // Each of the first 17 digits is multiplied by its weight, and the sum modulo 11 picks the
    // check character. For 11010519491231002X the sum is 167, 167 % 11 is 2, and position 2 of the
    // string is X.
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    if (id.size() != 18)
        return false;
    int sum = 0;
    // Anything but a digit in the first 17 places rejects the number; X may stand only at the end,
    // and a small x does not match.
    for (int i = 0; i < 17; ++i) {
        if (id[i] < '0' || id[i] > '9')
            return false;
        sum += (id[i] - '0') * weights[i];
    }
    return id[17] == "10X98765432"[sum % 11];
}

// The ways in which a start is hindered. The values pass through the test table as int and are
// cast on the way in.
enum FolderFault {
    ReadOnlyFolder,
    ReadOnlyRegister,
    RemovedFolder,
    FullDisk,
    SeedFileNotWritable,
    SeedRecordRefused,
};

// Whose process ID the leftover file carries in its name; NoOne stands for a name that has no
// process ID.
enum class Owner { DeadCopy, LiveCopy, ThisProcess, NoOne };

// For process 1234 this gives .例子.edb.1234.writing, the hidden name under which that process fills
// its register before publishing it.
QString seedFileOf(pid_t pid)
{
    return QStringLiteral(u".例子.edb.%1.writing").arg(pid);
}

}  // namespace

// Lets Owner be a column type of a test table. The macro has to stand outside any namespace, hence
// its place after the closing brace.
Q_DECLARE_METATYPE(Owner)

class CandidateRegisterTest : public QObject {
    Q_OBJECT

    // One register made by a first start, shared by the tests that only read it.
    QTemporaryDir seeded_;
    QString seededFile() const { return seeded_.filePath(kRegisterFile); }

private slots:
    // Qt Test runs this once before the other slots. The register is made in the current
    // directory, so the process moves into the shared folder for a moment.
    void initTestCase()
    {
        QVERIFY(seeded_.isValid());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(seeded_.path());
        RecordStore store;
        const FileSystem fileSystem;
        CandidateRegister candidates(store, fileSystem);
        const bool created = candidates.openOrCreate();
        candidates.close();
        // The old directory is restored before the checks, since a failed check returns at once
        // and would leave the process in the shared folder.
        QDir::setCurrent(previous);
        QVERIFY(created);
        QCOMPARE(registerFault(seededFile()), QByteArray());
    }

    void firstStartCreatesTheRegisterAndOpensItForReading()
    {
        WorkFolder folder;
        RecordStore store;
        const FileSystem fileSystem;
        CandidateRegister candidates(store, fileSystem);
        QVERIFY(candidates.openOrCreate());
        QVERIFY(store.isOpen());
        QCOMPARE(walkedRecords(store), kSeedCount);

        const Text& admissionNumber = fieldName(CandidateField::AdmissionNumber);
        store.goTo(1);
        // mid(4) drops the four letters, leaving room and seat. Record 41 is the 16th of room 2,
        // because 41 - 25 = 16.
        QCOMPARE(bytesOf(store.readField(admissionNumber)).mid(4), QByteArray("-01-01"));
        store.goTo(kSeedCount);
        QCOMPARE(bytesOf(store.readField(admissionNumber)).mid(4), QByteArray("-02-16"));
        int endingInX = 0;
        store.goTo(1);
        // The callback returns false for each record, so the search finds nothing and walks
        // through to the end; it is used here only to count. The test for an empty ID comes first
        // because back() needs at least one byte.
        store.search([&] {
            const Text id = store.readField(fieldName(CandidateField::IdNumber));
            endingInX += !id.empty() && id.bytes().back() == 'X';
            return false;
        });
        QCOMPARE(endingInX, 3);

        // The register is never written after its first start, this one included.
        const QByteArray digest = fileDigest(folder.file(kRegisterFile));
        // The record is well formed, so that the append can fail only because the store is open
        // for reading.
        QVERIFY(!store.append({gbk<u"张三">(), ascii("110105199405164657"), ascii("TEST-09-09"),
                               ascii("20150822 13:00-15:00"), gbk<u"无">()}));
        // A false result from close() is taken as the sign of a store opened for reading; the
        // store opened with ReadWrite in leftoversOfEarlierStarts is expected to give true.
        QVERIFY2(!store.close(), "the register was opened for writing");
        QCOMPARE(fileDigest(folder.file(kRegisterFile)), digest);

        // Nothing of the filling is left: no seed file, no journal.
        QCOMPARE(allEntries(folder.path()), QStringList{kRegisterFile});
        QCOMPARE(registerFault(folder.file(kRegisterFile)), QByteArray());
    }

    void fieldLayout_data()
    {
        // Names are given as the hex of their GBK bytes, and widths count bytes, so the width 6 of
        // the first field is room for three characters.
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("width");
        // GBK: 姓名, 身份证号码, 准考证号, 考试时间, 其他事项.
        QTest::newRow("name") << 1 << QByteArray("d0d5c3fb") << 6;
        QTest::newRow("id number") << 2 << QByteArray("c9edb7ddd6a4bac5c2eb") << 18;
        QTest::newRow("admission number") << 3 << QByteArray("d7bcbfbcd6a4bac5") << 20;
        QTest::newRow("exam time") << 4 << QByteArray("bfbccad4cab1bce4") << 20;
        QTest::newRow("remarks") << 5 << QByteArray("c6e4cbfbcac2cfee") << 20;
    }
    void fieldLayout()
    {
        QFETCH(int, position);
        QFETCH(QByteArray, name);
        QFETCH(int, width);
        const SqliteProbe probe(seededFile());
        QCOMPARE(probe.value("SELECT count(*) FROM fields"), QByteArray("5"));
        const QByteArray sql = "SELECT name, typeof(name), kind, width FROM fields WHERE position = " +
                               QByteArray::number(position);
        const auto rows = probe.rows(sql.constData());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toHex(), name);
        // Positions in the table start at 1 and CandidateField at 0, hence the minus one. The file
        // and the program's own constant are both held against the same bytes.
        QCOMPARE(bytesOf(fieldName(static_cast<CandidateField>(position - 1))).toHex(), name);
        QCOMPARE(rows[0][1], QByteArray("blob"));
        QCOMPARE(rows[0][2], QByteArray("10"));
        QCOMPARE(rows[0][3], QByteArray::number(width));
    }

    void seedRecord_data()
    {
        QTest::addColumn<int>("recno");
        // One row for each record, so that a failure names the record and the remaining ones are
        // still checked.
        for (int recno = 1; recno <= kSeedCount; ++recno)
            QTest::addRow("record %d", recno) << recno;
    }
    void seedRecord()
    {
        QFETCH(int, recno);
        const SqliteProbe probe(seededFile());
        const QByteArray sql = "SELECT f1, f2, f3, f4, f5, typeof(f1) || typeof(f2) || typeof(f3) || "
                               "typeof(f4) || typeof(f5) FROM records WHERE recno = " +
                               QByteArray::number(recno);
        const auto rows = probe.rows(sql.constData());
        QCOMPARE(rows.size(), 1);
        const QVector<QByteArray>& row = rows[0];
        // The five type names are joined without a separator, so one comparison shows that all
        // fields are stored as blobs.
        QCOMPARE(row[5], QByteArray("blobblobblobblobblob"));

        const QString name = textcodec::fromText(
            TextView::fromBytes(std::string_view(row[0].constData(), size_t(row[0].size()))));
        QVERIFY2(row[0].size() == 4 || row[0].size() == 6, row[0].toHex().constData());
        // Two bytes must decode to one character each. The loop below then accepts just characters
        // from U+4E00 to U+9FFF, the main block of Chinese characters, so a replacement character
        // from a bad decode would fail.
        QCOMPARE(name.size(), row[0].size() / 2);
        for (const QChar c : name)
            QVERIFY2(c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF, qPrintable(name));

        QVERIFY2(hasValidCheckCharacter(row[1]), row[1].constData());

        // Rooms hold 25 candidates; seats are given in register order.
        const int room = recno <= 25 ? 1 : 2;
        // Record 25 is room 1, seat 25; record 26 is room 2, seat 1.
        const int seat = recno <= 25 ? recno : recno - 25;
        const QRegularExpression admission(QStringLiteral("^[A-Z]{4}-(\\d\\d)-(\\d\\d)$"));
        const auto match = admission.match(QString::fromLatin1(row[2]));
        QVERIFY2(match.hasMatch(), row[2].constData());
        QCOMPARE(match.captured(1).toInt(), room);
        QCOMPARE(match.captured(2).toInt(), seat);

        QCOMPARE(row[3], QByteArray("20150822 13:00-15:00"));
        QCOMPARE(row[4].toHex(), QByteArray("cede"));  // 无
    }

    void seedRecordsAsAWhole()
    {
        const SqliteProbe probe(seededFile());
        // A count of 41 together with a smallest number of 1 and a largest of 41 shows that the
        // record numbers have no gaps.
        QCOMPARE(probe.value("SELECT count(*) || ' ' || min(recno) || ' ' || max(recno) FROM records"),
                 QByteArray("41 1 41"));
        // Sets drop repeats: 41 different ID numbers mean that nobody is entered twice, while the
        // first four letters of the admission numbers take seven different values.
        QSet<QByteArray> ids;
        QSet<QByteArray> units;
        int endingInX = 0;
        for (const auto& row : probe.rows("SELECT f2, f3 FROM records")) {
            ids.insert(row[0]);
            units.insert(row[1].left(4));
            endingInX += row[0].endsWith('X');
        }
        QCOMPARE(ids.size(), kSeedCount);
        QCOMPARE(endingInX, 3);
        QCOMPARE(units.size(), 7);
    }

    void laterStartsOpenTheRegisterUntouched()
    {
        WorkFolder folder;
        const QString file = folder.file(kRegisterFile);
        // The first start runs in a child that has ended by the time the digest is taken, so
        // nothing holds the file open any more.
        QCOMPARE(childprocess::run([] { return startAndReport(); }), int(kCreatedAndOpen));
        const QByteArray digest = fileDigest(file);
        // The digest shows that the bytes stayed the same, the inode that the file was not
        // replaced by an equal copy.
        const ino_t inode = inodeOf(file);

        for (int start = 2; start <= 3; ++start) {
            RecordStore store;
            const FileSystem fileSystem;
            CandidateRegister candidates(store, fileSystem);
            QVERIFY2(!candidates.openOrCreate(), "a later start made a register again");
            QVERIFY(store.isOpen());
            QCOMPARE(walkedRecords(store), kSeedCount);
        }
        QCOMPARE(fileDigest(file), digest);
        QCOMPARE(inodeOf(file), inode);
        QCOMPARE(allEntries(folder.path()), QStringList{kRegisterFile});

        // Without it the next start is a first start again.
        QVERIFY(QFile::remove(file));
        QCOMPARE(childprocess::run([] { return startAndReport(); }), int(kCreatedAndOpen));
        QCOMPARE(registerFault(file), QByteArray());
        QCOMPARE(allEntries(folder.path()), QStringList{kRegisterFile});
    }

    // Whatever is found under the register's name is used as it is, or not at
    // all: never reseeded, never written, nothing made beside it.
    void aFileInTheRegistersPlaceIsNeverReseededNorWritten_data() { addRegisterFileRows(); }
    void aFileInTheRegistersPlaceIsNeverReseededNorWritten()
    {
        // The table carries just an index into registerFileCases(). The start to be tried is
        // handed over as a function, here the one that reports what the window would show.
        QFETCH(int, row);
        checkRegisterFileCase(registerFileCases()[static_cast<size_t>(row)], startAsTheWindowDoes);
    }

    // The import tool replaces the register whole while a window may have it
    // open: that window goes on with the register it opened, the next start
    // opens the new one.
    void aRegisterReplacedWhileOpenStaysTheOneOpened()
    {
        WorkFolder folder;
        QVERIFY(QFile::copy(seededFile(), folder.file(kRegisterFile)));
        const Text& idNumber = fieldName(CandidateField::IdNumber);
        const Text lastSeedId = ascii(seedCandidates().back().idNumber);
        const Text replacementId = ascii("11010519491231002X");
        const FileSystem fileSystem;
        RecordStore first;
        CandidateRegister firstStart(first, fileSystem);
        QVERIFY(!firstStart.openOrCreate());
        QCOMPARE(walkedRecords(first), kSeedCount);

        const Text replacement = ascii("replacement.edb");
        // The replacement is finished under another name in the same folder first, so the rename
        // below can put it in place in one step.
        QVERIFY(makeEmptyRegister(replacement));
        QVERIFY(executeOn(folder.file("replacement.edb"), registerfiles::kTwoOtherCandidates));
        // rename changes which file the name leads to. The file opened earlier keeps its inode and
        // its contents for as long as the first store holds it open.
        QVERIFY(::rename("replacement.edb", QFile::encodeName(kRegisterFile).constData()) == 0);

        QCOMPARE(walkedRecords(first), kSeedCount);
        // Looking up an ID that is in just one of the two registers tells which one a store reads.
        // The last seed is record 41 of the old register, and the replacement's first ID is record
        // 1 of the new one.
        QCOMPARE(first.firstRecordWhere(idNumber, lastSeedId), std::optional<long long>(kSeedCount));
        QCOMPARE(first.firstRecordWhere(idNumber, replacementId), std::nullopt);

        RecordStore second;
        CandidateRegister secondStart(second, fileSystem);
        QVERIFY(!secondStart.openOrCreate());
        QCOMPARE(walkedRecords(second), 2);
        QCOMPARE(second.firstRecordWhere(idNumber, replacementId), std::optional<long long>(1));
        QCOMPARE(second.firstRecordWhere(idNumber, lastSeedId), std::nullopt);
        // The first window's register is still the one it opened.
        QCOMPARE(first.firstRecordWhere(idNumber, lastSeedId), std::optional<long long>(kSeedCount));
        // Asked again after the second start, since opening the new file must not move the first
        // store over to it.
        QCOMPARE(walkedRecords(first), kSeedCount);

        firstStart.close();
        secondStart.close();
        // The name replacement.edb went away with the rename, so the register's own name is the
        // only one left.
        QCOMPARE(allEntries(folder.path()), QStringList{kRegisterFile});
    }

    void aFolderOrStoreThatCannotTakeTheRegister_data()
    {
        // Each row gives the fault, the report expected from the child, and the entries the folder
        // must hold afterwards. The list left is empty where a failed start has to clear away its
        // seed file.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("left");
        const QStringList locked{QStringLiteral("locked")};
        QTest::newRow("read-only folder") << int(ReadOnlyFolder) << int(kNothingOpen) << locked;
        QTest::newRow("read-only register in a read-only folder")
            << int(ReadOnlyRegister) << int(kFoundAndOpen)
            << QStringList{QStringLiteral("locked"), QStringLiteral("locked/") + kRegisterFile};
        QTest::newRow("folder removed while current") << int(RemovedFolder) << int(kNothingOpen)
                                                      << QStringList();
        QTest::newRow("disk full") << int(FullDisk) << int(kNothingOpen) << QStringList();
        QTest::newRow("seed file cannot be opened for writing")
            << int(SeedFileNotWritable) << int(kNothingOpen) << QStringList();
        QTest::newRow("a seed record refused part-way")
            << int(SeedRecordRefused) << int(kNothingOpen) << QStringList();
    }
    void aFolderOrStoreThatCannotTakeTheRegister()
    {
        QFETCH(int, fault);
        QFETCH(int, expected);
        QFETCH(QStringList, left);
        WorkFolder folder;
        // So that the unprivileged copy can reach its folder by its full path too.
        QVERIFY(::chmod(".", 0711) == 0);
        const QString lockedRegister = folder.file(QStringLiteral("locked/") + kRegisterFile);
        if (fault == ReadOnlyRegister) {
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("locked")));
            QVERIFY(QFile::copy(seededFile(), lockedRegister));
            QVERIFY(::chmod(QFile::encodeName(lockedRegister).constData(), 0444) == 0);
        }
        // In the rows without a locked register there is no such file, and fileDigest gives an
        // empty result both here and after the start, so the later comparison holds.
        const QByteArray before = fileDigest(lockedRegister);
        if (fault == SeedRecordRefused) {
            // What makes the refusal come part-way: short names first.
            QCOMPARE(::seedRecord(seedCandidates()[0])[0].size(), size_t{4});
            // The leading :: picks the free function, because this class has a slot of the same
            // name. A name of 6 bytes exceeds the width of 4 that StoreThatRefusesLongNames sets,
            // while the 4 bytes of the first one fit.
            QCOMPARE(::seedRecord(seedCandidates()[10])[0].size(), size_t{6});
        }
        // The faults are set up inside the child. Its change of directory, its dropped rights and
        // its file size limit end with it, and the test process can go on to look at the folder.
        const int report = childprocess::run([fault] {
            switch (fault) {
            case ReadOnlyFolder:
            case ReadOnlyRegister:
                ::mkdir("locked", 0555);
                // The result of mkdir is not looked at, because in the row with a read-only
                // register the folder is there already; chmod then gives both cases the same mode.
                if (::chmod("locked", 0555) != 0 || ::chdir("locked") != 0)
                    return int(kCouldNotSetUp);
                // Root may write anywhere, so the copy runs as nobody.
                if (::geteuid() == 0 &&
                    (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                    return int(kCouldNotSetUp);
                // Groups and group ID are given up before the user ID, since a process that is no
                // longer root may not change them. This check then makes sure that the folder
                // really refuses writing, as the case would prove nothing otherwise.
                if (::access(".", W_OK) == 0)
                    return int(kCouldNotSetUp);
                break;
            case RemovedFolder:
                // The child stands in the folder while its name is removed, so its current
                // directory still exists for the process but can take no new files.
                if (::mkdir("gone", 0755) != 0 || ::chdir("gone") != 0 || ::rmdir("../gone") != 0)
                    return int(kCouldNotSetUp);
                break;
            case FullDisk: {
                // No file may grow past 8 KiB: the register needs more.
                const rlimit limit{8192, 8192};
                ::signal(SIGXFSZ, SIG_IGN);
                // With SIGXFSZ ignored, a write beyond the limit fails with an error the program
                // can handle, much as on a full disk; by default the signal would kill the
                // process.
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return int(kCouldNotSetUp);
                break;
            }
            case SeedFileNotWritable: {
                // These two cases need a special store and nothing from the surroundings, so they
                // make their start here and return its report directly.
                StoreThatCannotWrite store;
                return startAndReport(store);
            }
            case SeedRecordRefused: {
                StoreThatRefusesLongNames store;
                return startAndReport(store);
            }
            }
            return startAndReport();
        });
        // The names are compared and not the codes, so that a failure reads as words.
        QCOMPARE(reportName(report), reportName(expected));
        QCOMPARE(allEntries(folder.path()), left);
        QCOMPARE(fileDigest(lockedRegister), before);

        // Nothing of the failed start stands in the way of one that can work.
        QCOMPARE(reportName(childprocess::run([] { return startAndReport(); })),
                 reportName(kCreatedAndOpen));
        QCOMPARE(registerFault(folder.file(kRegisterFile)), QByteArray());
        // The second child starts in the work folder itself, not in the locked one. So the
        // register is added beside what was left, and the list is sorted again to match
        // allEntries.
        QStringList afterwards = left;
        afterwards << kRegisterFile;
        afterwards.sort();
        QCOMPARE(allEntries(folder.path()), afterwards);
    }

    void leftoversOfEarlierStarts_data()
    {
        // registerThere says whether a register is in place before the start, and kept whether the
        // leftover must still be there after it.
        QTest::addColumn<Owner>("owner");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("registerThere");
        QTest::addColumn<bool>("kept");
        const QString none;
        const QString journal = QStringLiteral("-journal");
        QTest::newRow("seed file of a copy that died") << Owner::DeadCopy << none << false << false;
        QTest::newRow("journal of a copy that died") << Owner::DeadCopy << journal << false << false;
        // A seed file of a living process must stay, as removing it would take the file away from
        // a copy that is still at work on it.
        QTest::newRow("seed file of a copy still filling it") << Owner::LiveCopy << none << false << true;
        // After a restart, in a container most of all, the program often gets
        // the pid it had when it was killed.
        QTest::newRow("seed file of an earlier process with this pid")
            << Owner::ThisProcess << none << false << false;
        // Killed between giving the seed file the register's name and dropping
        // the seed name: the seed file is a second name of the register.
        QTest::newRow("seed file of a copy killed just after publishing")
            << Owner::DeadCopy << none << true << false;
        QTest::newRow("a file that only starts like a seed file") << Owner::NoOne << none << false << true;
    }
    void leftoversOfEarlierStarts()
    {
        QFETCH(Owner, owner);
        QFETCH(QString, suffix);
        QFETCH(bool, registerThere);
        QFETCH(bool, kept);
        WorkFolder folder;
        // Must stay alive until the end of the test, since its process ID has to belong to a
        // running process while the start looks at the leftover.
        const childprocess::IdleChild liveCopy;
        QVERIFY(liveCopy.pid() > 0);
        // For NoOne the number is worked out too but goes unused, because the leftover then gets a
        // fixed name.
        const pid_t pid = owner == Owner::DeadCopy ? childprocess::deadPid()
                          : owner == Owner::LiveCopy ? liveCopy.pid()
                                                     : ::getpid();
        const QString leftover = owner == Owner::NoOne ? QStringLiteral(u".例子.edb.notes")
                                                       : seedFileOf(pid) + suffix;
        if (registerThere) {
            QVERIFY(QFile::copy(seededFile(), folder.file(kRegisterFile)));
            // A hard link gives one file two names, the state between the two steps of publishing.
            // Removing the seed name must leave the register whole.
            QVERIFY(::link(QFile::encodeName(kRegisterFile).constData(),
                           QFile::encodeName(leftover).constData()) == 0);
        } else {
            // A filled store of two candidates, so that publishing it would show.
            const Text leftoverName = textcodec::toText(leftover);
            // Two records against the 41 of a fresh register: if the leftover were taken over,
            // both walkedRecords and registerFault would tell.
            QVERIFY(makeEmptyRegister(leftoverName));
            RecordStore store;
            QVERIFY(store.open(leftoverName, RecordStore::Access::ReadWrite));
            QVERIFY(store.append({gbk<u"张三">(), ascii("11010519491231002X"), ascii("ABCD-01-01"),
                                  ascii("20150822 13:00-15:00"), gbk<u"无">()}));
            QVERIFY(store.append({gbk<u"李四">(), ascii("110105194912310037"), ascii("ABCD-01-02"),
                                  ascii("20150822 13:00-15:00"), gbk<u"无">()}));
            QVERIFY(store.close());
        }

        {
            // The block ends the store's life before the folder is listed and the register is read
            // from outside.
            RecordStore store;
            const FileSystem fileSystem;
            CandidateRegister candidates(store, fileSystem);
            // With a register in place the start finds it and returns false; without one it makes
            // its own and returns true, whatever the leftover holds.
            QCOMPARE(candidates.openOrCreate(), !registerThere);
            QVERIFY(store.isOpen());
            QCOMPARE(walkedRecords(store), kSeedCount);
        }
        QCOMPARE(registerFault(folder.file(kRegisterFile)), QByteArray());
        QStringList expected{kRegisterFile};
        if (kept)
            expected << leftover;
        expected.sort();
        QCOMPARE(allEntries(folder.path()), expected);
    }

    void copiesStartingAtOnceShareOneRegister()
    {
        // 20 rounds of eight copies, since a race may go well by chance in a single round.
        constexpr int kRounds = 20;
        constexpr int kCopies = 8;
        for (int round = 1; round <= kRounds; ++round) {
            WorkFolder folder;
            int gate[2];
            QVERIFY(::pipe(gate) == 0);
            std::vector<pid_t> copies;
            // Each child first closes its own copy of the writing end. A child that kept it would
            // hold the pipe open, and the end they all wait for would never come.
            for (int i = 0; i < kCopies; ++i)
                copies.push_back(childprocess::start([&gate] {
                    ::close(gate[1]);
                    char byte;
                    // Nobody writes to the pipe, so read blocks and then returns 0 at its end.
                    // Only an interrupted read, -1 with EINTR, is tried again.
                    while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                    }
                    return startAndReport();
                }));
            // The copies wait for the end of the pipe, which comes when the
            // last writer, this process, lets go: they all start at once.
            ::close(gate[0]);
            ::close(gate[1]);
            // Unexpected reports are collected and checked after the loop, so that all the
            // children have been waited for before a failed check can leave the test.
            QList<QByteArray> reports;
            int created = 0;
            for (const pid_t copy : copies) {
                const int report = childprocess::wait(copy);
                created += report == kCreatedAndOpen;
                if (report != kCreatedAndOpen && report != kFoundAndOpen)
                    reports << "a copy " + reportName(report);
            }
            const QByteArray where = "round " + QByteArray::number(round) + ": ";
            QVERIFY2(reports.isEmpty(), (where + reports.join("; ")).constData());
            // Exactly one copy may publish; the other seven must report that they found the
            // register, or they would be in the list of unexpected reports.
            QVERIFY2(created == 1, (where + QByteArray::number(created) + " copies published").constData());
            QCOMPARE(allEntries(folder.path()), QStringList{kRegisterFile});
            QCOMPARE(registerFault(folder.file(kRegisterFile)), QByteArray());
        }
    }

    // Each round kills a first start at one of the moments it reports: held
    // there, so that the kill lands on that very moment, or let go on and
    // killed a random while later, wherever that lands.
    void aFirstStartKilledAtAnyMomentLeavesNoPartialRegister()
    {
        static constexpr char kMoments[] = {'S', 'C', 'F', 'P'};
        constexpr int kRounds = 96;
        constexpr quint32 kSeed = 20150822;
        constexpr int kLetGoForMicroseconds = 4000;
        // The fixed seed gives the same series of delays on each run, though where a kill lands
        // still depends on the machine.
        QRandomGenerator random(kSeed);
        QMap<char, int> killedAfter;

        for (int round = 0; round < kRounds; ++round) {
            const char moment = kMoments[round % 4];
            // The four moments change from round to round, and held changes every four rounds.
            // Round 13 has moment 13 % 4 = 1, which is C, and 13 / 4 = 3 is odd, so it is let go.
            // The 96 rounds give each of the eight combinations 12 times.
            const bool held = round / 4 % 2 == 0;
            WorkFolder folder;
            const QString file = folder.file(kRegisterFile);
            childprocess::Marks marks;
            QVERIFY(marks.isValid());
            const pid_t copy = childprocess::start([&marks] {
                marks.inChild();
                // Reported before the store exists, so a kill at S must find an empty folder.
                marks.report('S');
                RecordStore store;
                const FileSystem fileSystem;
                CandidateRegister candidates(store, fileSystem);
                candidates.setStageObserver(
                    [&marks](CandidateRegister::SeedStage stage) { marks.report(markOf(stage)); });
                candidates.openOrCreate();
                return 0;
            });
            marks.inParent();
            char last = 0;
            // Lets the child go on from mark to mark until the wanted one comes. The break leaves
            // it held there. If the marks end first, last differs from moment and reached becomes
            // false.
            while (const std::optional<char> mark = marks.next()) {
                last = *mark;
                if (last == moment)
                    break;
                marks.letGoOn();
            }
            const bool reached = last == moment;
            int delay = 0;
            if (reached && !held) {
                // The delay is from 0 to 3999 microseconds, as bounded leaves out its upper limit.
                delay = random.bounded(kLetGoForMicroseconds);
                marks.letGoOn();
                childprocess::sleepMicroseconds(delay);
            }
            ::kill(copy, SIGKILL);
            const int ended = childprocess::wait(copy);
            // Reads the marks the child still sent after it was let go, so that last is the
            // farthest point it reported. This comes after the wait, when no more marks can
            // follow.
            while (const std::optional<char> mark = marks.next())
                last = *mark;
            const QByteArray where = "round " + QByteArray::number(round) + ", killed " +
                                     (held ? QByteArray("at '") + moment + "'"
                                           : QByteArray::number(delay) + " us after '" + moment + "'") +
                                     ", its last mark '" + QByteArray(1, last) + "': ";
            QVERIFY2(reached, (where + "the first start never reported it").constData());
            // Only a held child is sure to die by the kill; one that was let go may have ended by
            // itself within the delay.
            if (held)
                QVERIFY2(ended == 128 + SIGKILL, (where + reportName(ended)).constData());
            ++killedAfter[last];

            const QStringList left = allEntries(folder.path());
            // The folder decides whether the register was published, not the last mark, since a
            // child that was let go may die after publishing but before reporting it.
            const bool published = left.contains(kRegisterFile);
            if (published) {
                const QByteArray fault = registerFault(file);
                QVERIFY2(fault.isEmpty(), (where + "the published register is not whole: " + fault).constData());
            }
            if (held) {
                // Held at a mark, the folder shows exactly how far the start got.
                const QStringList expected = moment == 'S' ? QStringList()
                                             : moment == 'P' ? QStringList{kRegisterFile}
                                                             : QStringList{seedFileOf(copy)};
                // At C and F there is just the seed file under the child's process ID. At P its
                // hidden name is gone already and the register stands alone.
                QVERIFY2(left == expected, (where + "left: " + left.join(u", ").toUtf8()).constData());
            }

            const int report = childprocess::run([] { return startAndReport(); });
            // The next start must use a register that was published and make a new one otherwise;
            // in both cases the dead child's seed file has to be gone afterwards.
            const int expected = published ? kFoundAndOpen : kCreatedAndOpen;
            QVERIFY2(report == expected, (where + "the next start " + reportName(report)).constData());
            const QStringList after = allEntries(folder.path());
            QVERIFY2(after == QStringList{kRegisterFile},
                     (where + "left behind: " + after.join(u", ").toUtf8()).constData());
            const QByteArray fault = registerFault(file);
            QVERIFY2(fault.isEmpty(), (where + fault).constData());
        }
        // Shows how the kills were spread. C and F are added up, because after either mark the
        // seed file exists and the register is not yet reported as published.
        qInfo("killed with its last mark before anything %d times, while filling %d, after "
              "publishing %d",
              killedAfter.value('S'), killedAfter.value('C') + killedAfter.value('F'),
              killedAfter.value('P'));
    }
};

// No widgets are used here, so the tests run with a plain QCoreApplication and need no display.
QTEST_GUILESS_MAIN(CandidateRegisterTest)
#include "test_candidate_register.moc"
