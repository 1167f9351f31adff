/*
 * Follows a failure from SQLite up to the words the user reads, and checks that nothing
 * half-written stays behind. The first tests work on RegisterFile, Transaction and Database
 * directly, provoking one SQLite error per table row; the next checks that RecordStore passes such
 * an error on. The last two run RegisterWriter and PhotoUpdate on a small disk that fills up, and
 * are skipped where it can't be mounted. Both are used in the same order: begin, then the records
 * or photos, then publish, which must fail if storing failed.
 */
#include "register/PhotoStore.h"
#include "register/RecordStore.h"
#include "register/RegisterFile.h"
#include "register/RegisterWriter.h"

#include "support/SmallDisk.h"
#include "support/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>


namespace {

// The id field is widened to 64 because row() fills it with 40 letters and a number, 43 bytes at
// row 999.
std::vector<FieldDefinition> twoFields()
{
    std::vector<FieldDefinition> fields(2);
    fields[0].name = Text::fromBytes("name");
    fields[0].kind = FieldKind::Text;
    fields[1].name = Text::fromBytes("id");
    fields[1].kind = FieldKind::Text;
    fields[1].width = 64;
    return fields;
}

std::vector<Text> row(int i)
{
    const QByteArray number = QByteArray::number(i);
    return {Text::fromBytes(("n" + number).toStdString()),
            Text::fromBytes(QByteArray(40, 'x').append(number).toStdString())};
}

// Opens the file afresh, so it counts only what was committed. -1 stands for a file that won't
// open, as 0 is a valid count.
long long recordsIn(const QString& path)
{
    RegisterFile file;
    return file.open(QFile::encodeName(path), RegisterFile::Access::ReadOnly) ? file.recordCount() : -1;
}

// Number 7 becomes "name00007" with the ID "110105194912300007". Padding to five digits keeps the
// ID at 18 characters up to 99999, beyond the 20000 records used below.
std::vector<Text> candidate(int i)
{
    // Each its own ID number, as photos are stored by it.
    const QByteArray n = QByteArray::number(i).rightJustified(5, '0');
    return {Text::fromBytes(("name" + n).toStdString()), Text::fromBytes(("1101051949123" + n).toStdString()),
            Text::fromBytes(("ABCD-" + n).toStdString()), Text::fromBytes("20150822 13:00-15:00"),
            Text::fromBytes(std::string(40, 'x'))};
}

enum class Cause { FullFile, ReadOnlyConnection, NotADatabase, MissingFolder };

}  // namespace

Q_DECLARE_METATYPE(Cause)

class RegisterFileTest : public QObject {
    Q_OBJECT

private slots:
    void aTransactionKeepsOnlyWhatItCommits_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::addColumn<long long>("kept");
        QTest::newRow("committed") << true << 3LL;
        QTest::newRow("left uncommitted (a failure, an early return)") << false << 0LL;
    }
    void aTransactionKeepsOnlyWhatItCommits()
    {
        QFETCH(bool, commit);
        QFETCH(long long, kept);
        WorkFolder folder;
        const QString path = folder.file(QStringLiteral("r.edb"));
        QVERIFY(RegisterFile::create(QFile::encodeName(path), twoFields()));
        {
            // The inner block ends before the count is taken. The transaction is declared after
            // the file and so destroyed first, which lets it roll back while the connection is
            // still open.
            RegisterFile file;
            QVERIFY(file.open(QFile::encodeName(path), RegisterFile::Access::ReadWrite));
            Transaction transaction(file.database());
            QVERIFY(static_cast<bool>(transaction));
            for (int i = 0; i < 3; ++i)
                QVERIFY(file.insertRecord(row(i)));
            QCOMPARE(file.recordCount(), 3LL);  // seen inside the transaction
            if (commit)
                QVERIFY(transaction.commit());
        }
        QCOMPARE(recordsIn(path), kept);
        // Nothing of the transaction is left beside the file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.edb")});
    }

    void aFailureCarriesSqlitesReason_data()
    {
        QTest::addColumn<Cause>("cause");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("the file may grow no more") << Cause::FullFile << SQLITE_FULL
                                                   << QStringLiteral(u"磁盘已满（database or disk is full）");
        QTest::newRow("a connection for reading only") << Cause::ReadOnlyConnection << SQLITE_READONLY
                                                       << QStringLiteral(u"不可写（attempt to write a readonly database）");
        QTest::newRow("not a database") << Cause::NotADatabase << SQLITE_NOTADB
                                        << QStringLiteral(u"文件已损坏或不是名册（file is not a database）");
        QTest::newRow("a folder that is not there") << Cause::MissingFolder << SQLITE_CANTOPEN
                                                    << QStringLiteral(u"打不开（unable to open database file）");
    }
    void aFailureCarriesSqlitesReason()
    {
        QFETCH(Cause, cause);
        QFETCH(int, code);
        QFETCH(QString, said);
        WorkFolder folder;
        const QByteArray path = QFile::encodeName(folder.file(QStringLiteral("r.edb")));
        SqliteError error;
        switch (cause) {
        case Cause::FullFile: {
            QVERIFY(RegisterFile::create(path, twoFields()));
            RegisterFile file;
            QVERIFY(file.open(path, RegisterFile::Access::ReadWrite));
            // As a disk that is full: the file may not grow past its pages now.
            QVERIFY(file.database().execute("PRAGMA max_page_count = 4"));
            // Never committed: the block ends with the insert refused and the transaction undone.
            Transaction transaction(file.database());
            bool stored = true;
            // The ids alone come to over 40,000 bytes, while four pages of SQLite's default 4096
            // hold 16,384. The loop stops at the first refusal, and the check after it proves
            // there was one.
            for (int i = 0; i < 1000 && stored; ++i)
                stored = file.insertRecord(row(i));
            QVERIFY(!stored);
            // Taken while the file is still open, as the end of this block destroys it.
            error = file.error();
            break;
        }
        case Cause::ReadOnlyConnection: {
            QVERIFY(RegisterFile::create(path, twoFields()));
            // Opened below RegisterFile, with SQLite's own flag, so that the refusal of the write
            // comes from SQLite.
            Database database = Database::open(path.constData(), SQLITE_OPEN_READONLY);
            QVERIFY(static_cast<bool>(database));
            QVERIFY(!database.execute("INSERT INTO records (f1, f2) VALUES (x'41', x'42')"));
            error = database.error();
            break;
        }
        case Cause::NotADatabase: {
            writeFile(QFile::decodeName(path), QByteArray(4096, 'z'));
            RegisterFile file;
            QVERIFY(!file.open(path, RegisterFile::Access::ReadOnly));
            Database database = Database::open(path.constData(), SQLITE_OPEN_READONLY);
            // SQLite reads a file's header only when a statement first needs it, so opening this
            // file may succeed and the query is what brings out the error.
            QVERIFY(!database.execute("SELECT count(*) FROM sqlite_schema"));
            error = database.error();
            break;
        }
        case Cause::MissingFolder: {
            // The CREATE flag makes a missing file but not a missing folder, so "gone" stops it.
            const Database database =
                Database::open(QFile::encodeName(folder.file(QStringLiteral("gone/r.edb"))).constData(),
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            QVERIFY(!database);
            // A Database that failed to open still holds the reason.
            error = database.error();
            break;
        }
        }
        // SQLite's extended codes keep the primary code in the low byte: SQLITE_CANTOPEN_ISDIR is
        // 526, and 526 & 0xFF is 14, SQLITE_CANTOPEN.
        QCOMPARE(error.code & 0xFF, code);
        QCOMPARE(describe(error), said);
    }

    void aStoreThatCannotOpenKeepsTheReason()
    {
        WorkFolder folder;
        writeFile(folder.file(QStringLiteral("r.edb")), QByteArray(4096, 'z'));
        RecordStore store;
        QVERIFY(!store.open(Text::fromBytes("r.edb")));
        // The reason has to outlast the failed open, as the caller asks for it afterwards.
        QCOMPARE(store.lastError().code & 0xFF, SQLITE_NOTADB);
        QCOMPARE(describe(store.lastError()), QStringLiteral(u"文件已损坏或不是名册（file is not a database）"));
    }

    // The whole way from SQLite to the message the user reads, on a file
    // system that really fills.
    void anImportOnAFullDiskSaysSoAndLeavesNothing()
    {
        const SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString target = disk.file(QStringLiteral("k.edb"));
        RegisterWriter writer(target);
        QString error;
        QVERIFY2(writer.begin(&error), qPrintable(error));
        // 20000 is only an upper bound: the loop ends as soon as a record is refused.
        bool taken = true;
        for (int i = 0; i < 20000 && taken; ++i)
            taken = writer.append(candidate(i));
        // The import says the writer's error once a record could not be
        // stored, and the publishing's once the file could not be finished.
        const bool stored = writer.waitForRecords() && taken;
        const QString whileWriting = writer.writeError();
        // Called whether or not the records were stored, and it must fail either way. Only the
        // place the message comes from differs.
        const RegisterWriter::Published published = writer.publish(RegisterWriter::Replace::Never);
        QVERIFY(!published.ok());
        const QString said = stored ? published.error : whileWriting;
        QVERIFY2(said.startsWith(QStringLiteral(u"写入 %1 失败：磁盘已满（database or disk is full）").arg(target)),
                 qPrintable(said));
        // Neither the register nor any draft of it is left on the disk.
        QCOMPARE(disk.names(), QStringList());
    }

    void photosOnAFullDiskSayItAndLeaveTheRegister()
    {
        const SmallDisk disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString target = disk.file(QStringLiteral("k.edb"));
        {
            // In a block of its own, so the writer is gone before the digest is taken and the
            // photos are added.
            RegisterWriter writer(target);
            QString error;
            QVERIFY2(writer.begin(&error), qPrintable(error));
            for (int i = 0; i < 20; ++i)
                QVERIFY(writer.append(candidate(i)));
            QVERIFY(writer.publish(RegisterWriter::Replace::Never).ok());
        }
        const QByteArray before = fileDigest(target);

        PhotoUpdate update(target);
        QString error;
        QVERIFY2(update.begin(&error), qPrintable(error));
        // Photos larger than the disk holds, all told.
        QByteArray jpeg(32 * 1024, 'j');
        // FF D8 is the marker a JPEG starts with; the rest is filler and no real picture. Twenty
        // of these make 640 KiB.
        jpeg[0] = char(0xFF);
        jpeg[1] = char(0xD8);
        bool stored = true;
        for (int i = 0; i < 20 && stored; ++i)
            stored = update.put(candidate(i)[1], jpeg, 283, 378);
        // With a photo refused, the empty Published is only a placeholder and the message comes
        // from writeError instead.
        const PhotoUpdate::Published published = stored ? update.publish() : PhotoUpdate::Published{};
        const QString said = stored ? published.error : update.writeError();
        QVERIFY2(said.startsWith(QStringLiteral(u"写入名册 %1 的副本失败：磁盘已满（database or disk is full）").arg(target)),
                 qPrintable(said));
        // Once a photo could not be stored, publishing must fail too, so a partial set never
        // replaces the register.
        if (!stored)
            QVERIFY(!update.publish().ok());
        // The photos go into a copy, as the message says, so the register itself keeps its bytes
        // and the copy is gone from the disk.
        QCOMPARE(fileDigest(target), before);
        QCOMPARE(disk.names(), QStringList{QStringLiteral("k.edb")});
    }
};

QTEST_GUILESS_MAIN(RegisterFileTest)
#include "test_register_file.moc"
