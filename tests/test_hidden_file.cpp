/*
 * Checks how HiddenFile puts new contents in place: they are written to a hidden file beside the
 * target, named after the target and the writer's pid, and take the target's name only when
 * published. The tests go through create, writing to path(), then publish or abandon, and compare
 * names, bytes and modes in a folder of their own. The later ones cover writers that did not
 * finish: leftovers of dead and live processes, and a child process signalled halfway through its
 * writing.
 */
#include "platform/HiddenFile.h"

#include "support/ChildProcess.h"
#include "support/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives "(none)", so a missing file is told apart from an empty one.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// The folder's names, hidden ones included, sorted.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Appending never truncates what create() made, and the file is made if it is missing, as a
// journal is. The QFile closes on return, so the bytes have left its buffer by then.
bool writeInto(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

// Whose pid the leftover's name carries. The last two use the same pid, this process's own, and
// differ only in whether a HiddenFile here is really writing the file.
enum class Owner { GoneProcess, LiveProcess, EarlierProcessWithThisPid, ThisProcessWritingIt };

}  // namespace

// Needed for these types to be columns of the test tables.
Q_DECLARE_METATYPE(HiddenFile::Replace)
Q_DECLARE_METATYPE(HiddenFile::Outcome)
Q_DECLARE_METATYPE(Owner)

class HiddenFileTest : public QObject {
    Q_OBJECT

private slots:
    // Two conditions matter: only Never with a file already there is refused, and only KeepBackup
    // with a file already there leaves a backup.
    void publishing_data()
    {
        QTest::addColumn<HiddenFile::Replace>("replace");
        QTest::addColumn<bool>("oldThere");
        QTest::addColumn<HiddenFile::Outcome>("outcome");
        QTest::addColumn<QByteArray>("finalBytes");
        QTest::addColumn<bool>("backupKept");
        using R = HiddenFile::Replace;
        using O = HiddenFile::Outcome;
        QTest::newRow("no replacing, nothing there") << R::Never << false << O::Published << QByteArray("new") << false;
        QTest::newRow("no replacing, a file there") << R::Never << true << O::AlreadyThere << QByteArray("old") << false;
        QTest::newRow("replacing, nothing there") << R::Always << false << O::Published << QByteArray("new") << false;
        QTest::newRow("replacing a file") << R::Always << true << O::Published << QByteArray("new") << false;
        QTest::newRow("with a backup, nothing there") << R::KeepBackup << false << O::Published << QByteArray("new") << false;
        QTest::newRow("with a backup of a file") << R::KeepBackup << true << O::Published << QByteArray("new") << true;
    }
    void publishing()
    {
        QFETCH(HiddenFile::Replace, replace);
        QFETCH(bool, oldThere);
        QFETCH(HiddenFile::Outcome, outcome);
        QFETCH(QByteArray, finalBytes);
        QFETCH(bool, backupKept);
        WorkFolder folder;
        const QString target = folder.file(QStringLiteral(u"名册.edb"));
        if (oldThere)
            writeFile(target, "old");
        HiddenFile hidden(target);
        QString error;
        QVERIFY2(hidden.create(&error), qPrintable(error));
        QVERIFY(writeInto(hidden.path(), "new"));
        // Until it is published, the new contents must not show under the target's name.
        QCOMPARE(contentsOf(target), oldThere ? QByteArray("old") : QByteArray("(none)"));

        const HiddenFile::Published published = hidden.publish(replace);
        QCOMPARE(published.outcome, outcome);
        // Being refused is an outcome and not an error, so the text is empty in the AlreadyThere
        // row too.
        QVERIFY2(published.error.isEmpty(), qPrintable(published.error));
        QCOMPARE(contentsOf(target), finalBytes);
        // Refused, it leaves both: the file there, and the new one for the
        // writer to abandon or to publish replacing.
        const bool refused = outcome == HiddenFile::Outcome::AlreadyThere;
        QCOMPARE(contentsOf(hidden.path()), refused ? QByteArray("new") : QByteArray("(none)"));
        // Also called after a successful publish, where it must leave the target and its backup
        // alone.
        hidden.abandon();
        QStringList expected{QStringLiteral(u"名册.edb")};
        if (backupKept) {
            QVERIFY(published.backupPath.startsWith(target + u'.'));
            QVERIFY(published.backupPath.endsWith(QStringLiteral(".bak")));
            QCOMPARE(contentsOf(published.backupPath), QByteArray("old"));
            // The backup holds the same kind of contents as the register, so it has to be just as
            // private.
            QCOMPARE(modeOf(published.backupPath), mode_t(0600));
            expected << QFileInfo(published.backupPath).fileName();
        } else {
            QVERIFY(published.backupPath.isEmpty());
        }
        // Nothing hidden is left, whether it was published or abandoned.
        QCOMPARE(namesIn(folder.path()), expected);
    }

    void twoBackupsInOneSecondAreBothKept()
    {
        WorkFolder folder;
        const QString target = folder.file(QStringLiteral("r.edb"));
        writeFile(target, "first");
        QStringList backups;
        // The first round moves "first" into a backup and leaves "second" as the target; the next
        // moves "second" and leaves "third". The rounds follow each other directly, so a name made
        // from the time in seconds alone would normally be the same twice.
        for (const QByteArray& bytes : {QByteArray("second"), QByteArray("third")}) {
            HiddenFile hidden(target);
            QString error;
            QVERIFY2(hidden.create(&error), qPrintable(error));
            QVERIFY(writeInto(hidden.path(), bytes));
            const HiddenFile::Published published = hidden.publish(HiddenFile::Replace::KeepBackup);
            QVERIFY(published.ok());
            backups << published.backupPath;
        }
        QCOMPARE(contentsOf(target), QByteArray("third"));
        QVERIFY(backups[0] != backups[1]);
        QCOMPARE(contentsOf(backups[0]), QByteArray("first"));
        QCOMPARE(contentsOf(backups[1]), QByteArray("second"));
        // Both are the register's backups, and nothing else named like one is.
        writeFile(folder.file(QStringLiteral("r.edb.bak")), "not one");
        // The time here has four digits, where a backup's has six. The next name has all six but
        // belongs to xr.edb, so it would be found only by a match that does not begin at the start
        // of the name.
        writeFile(folder.file(QStringLiteral("r.edb.20260101-1200.bak")), "not one");
        writeFile(folder.file(QStringLiteral("xr.edb.20260101-120000.bak")), "not one");
        QStringList found = HiddenFile::backupsOf(target);
        // Both lists are sorted, so the order in which backupsOf() returns them does not matter.
        found.sort();
        backups.sort();
        QCOMPARE(found, backups);
    }

    void everyFileIsPrivate()
    {
        WorkFolder folder;
        // With no umask to remove permissions, the mode seen below is the one HiddenFile asked for
        // itself. The umask belongs to the whole process, so it is put back before a check can
        // leave the function.
        const mode_t before = ::umask(0);
        const QString target = folder.file(QStringLiteral("r.pdf"));
        HiddenFile hidden(target);
        QString error;
        const bool created = hidden.create(&error);
        ::umask(before);
        QVERIFY2(created, qPrintable(error));
        QCOMPARE(modeOf(hidden.path()), mode_t(0600));
        QVERIFY(hidden.publish(HiddenFile::Replace::Always).ok());
        // Publishing must not widen the mode the hidden file was made with.
        QCOMPARE(modeOf(target), mode_t(0600));
    }

    void aFolderThatCannotTakeItSaysWhy()
    {
        WorkFolder folder;
        // The folder "gone" does not exist. The error must name the target the caller asked for,
        // and give the system's own words for the cause.
        HiddenFile hidden(folder.file(QStringLiteral("gone/r.edb")));
        QString error;
        QVERIFY(!hidden.create(&error));
        QVERIFY2(error.contains(folder.file(QStringLiteral("gone/r.edb"))), qPrintable(error));
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(error));
    }

    void aSecondWriterOfTheSameFileIsRefusedAndTakesNothing_data()
    {
        // The second writer can be stopped at either entry, create() or reserve(), and both must
        // refuse.
        QTest::addColumn<bool>("creating");
        QTest::newRow("creating the file") << true;
        QTest::newRow("reserving the name") << false;
    }
    void aSecondWriterOfTheSameFileIsRefusedAndTakesNothing()
    {
        QFETCH(bool, creating);
        WorkFolder folder;
        const QString target = folder.file(QStringLiteral("r.pdf"));
        HiddenFile first(target);
        QString error;
        QVERIFY2(first.create(&error), qPrintable(error));
        QVERIFY(writeInto(first.path(), "first"));
        {
            // Both writers are in one process and so would use the same hidden name. The inner
            // scope destroys the refused one before the checks below, since its destructor must
            // not remove the first writer's file.
            HiddenFile second(target);
            QVERIFY(!(creating ? second.create(&error) : second.reserve(&error)));
            QVERIFY2(error.contains(target), qPrintable(error));
        }
        QCOMPARE(contentsOf(first.path()), QByteArray("first"));
        // The first writer can still finish as if nobody had interfered.
        QVERIFY(first.publish(HiddenFile::Replace::Never).ok());
        QCOMPARE(contentsOf(target), QByteArray("first"));
    }

    void abandonedOrDestroyedRemovesTheHiddenFileAndItsJournal()
    {
        WorkFolder folder;
        {
            HiddenFile hidden(folder.file(QStringLiteral("r.edb")));
            QString error;
            QVERIFY2(hidden.create(&error), qPrintable(error));
            // SQLite names its rollback journal this way, beside the database being written.
            writeFile(hidden.path() + QStringLiteral("-journal"), "journal");
            // Shows that both files were there, so the empty folder afterwards is the destructor's
            // work.
            QCOMPARE(namesIn(folder.path()).size(), 2);
        }
        QCOMPARE(namesIn(folder.path()), QStringList());
    }

    void leftoversOfOtherWriters_data()
    {
        QTest::addColumn<Owner>("owner");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("kept");
        const QString journal = QStringLiteral("-journal");
        QTest::newRow("hidden file of a process that is gone") << Owner::GoneProcess << QString() << false;
        QTest::newRow("journal of a process that is gone") << Owner::GoneProcess << journal << false;
        QTest::newRow("hidden file of a live process") << Owner::LiveProcess << QString() << true;
        QTest::newRow("journal of a live process") << Owner::LiveProcess << journal << true;
        // After a restart, in a container most of all, a program often gets
        // the pid it had when it was killed.
        QTest::newRow("hidden file of an earlier process with this pid")
            << Owner::EarlierProcessWithThisPid << QString() << false;
        QTest::newRow("hidden file this process is writing") << Owner::ThisProcessWritingIt << QString() << true;
    }
    void leftoversOfOtherWriters()
    {
        QFETCH(Owner, owner);
        QFETCH(QString, suffix);
        QFETCH(bool, kept);
        WorkFolder folder;
        const QString target = folder.file(QStringLiteral("r.edb"));
        // Started for each row, though only the live-process rows use its pid. It has to live
        // until removeAbandoned() has looked.
        const childprocess::IdleChild live;
        QVERIFY(live.pid() > 0);
        const pid_t pid = owner == Owner::GoneProcess   ? childprocess::deadPid()
                          : owner == Owner::LiveProcess ? live.pid()
                                                        : ::getpid();
        // Declared out here so that the writer is still active when removeAbandoned() runs;
        // destroyed earlier, it would take its file with it.
        std::optional<HiddenFile> writing;
        // For pid 4321 and the journal suffix this is .r.edb.4321.writing-journal.
        const QString leftover = folder.file(QStringLiteral(".r.edb.%1.writing").arg(pid) + suffix);
        if (owner == Owner::ThisProcessWritingIt) {
            writing.emplace(target);
            QString error;
            QVERIFY2(writing->create(&error), qPrintable(error));
            // Ties the name built by hand to the one the class uses; the other rows rely on the
            // same pattern.
            QCOMPARE(writing->path(), leftover);
        } else {
            writeFile(leftover, "left");
        }
        // Names that only look like ours, and another file's hidden file, stay.
        const QStringList others{QStringLiteral(".r.edb.notes"), QStringLiteral(".r.edb.12x.writing"),
                                 QStringLiteral(".r.edb.1.writing.old"),
                                 QStringLiteral(".s.edb.%1.writing").arg(childprocess::deadPid())};
        // In turn: no pid at all, 12x which is not a number, and a further ending after .writing.
        // The last is a true leftover of a dead process, but of s.edb, and the cleaning is for one
        // target only.
        for (const QString& other : others)
            writeFile(folder.file(other), "other");

        HiddenFile::removeAbandoned(target);
        QCOMPARE(QFileInfo::exists(leftover), kept);
        for (const QString& other : others)
            QVERIFY2(QFileInfo::exists(folder.file(other)), qPrintable(other));
    }

    // The writer is held at the moment it has written part of the file, and
    // signalled there.
    void aSignalMidWriteLeavesNothingHidden_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl-C") << SIGINT;
        QTest::newRow("kill") << SIGTERM;
        QTest::newRow("hang-up") << SIGHUP;
    }
    void aSignalMidWriteLeavesNothingHidden()
    {
        QFETCH(int, signal);
        WorkFolder folder;
        const QString target = folder.file(QStringLiteral("r.edb"));
        writeFile(target, "old");
        childprocess::Marks marks;
        QVERIFY(marks.isValid());
        // The lambda runs in the child, and what it returns is the child's exit code: 1 if the
        // files could not be written, 2 if it got past the mark without being ended by the signal.
        const pid_t writer = childprocess::start([&marks, &target] {
            marks.inChild();
            HiddenFile hidden(target);
            QString error;
            if (!hidden.create(&error) || !writeInto(hidden.path(), "part") ||
                !writeInto(hidden.path() + QStringLiteral("-journal"), "journal"))
                return 1;
            // Reported only after both files are written and closed, so the parent can count them
            // once it has read the mark.
            marks.report('W');
            return 2;  // not signalled
        });
        marks.inParent();
        const std::optional<char> mark = marks.next();
        QCOMPARE(mark, std::optional<char>('W'));
        // The old target, the hidden file and its journal.
        QCOMPARE(namesIn(folder.path()).size(), 3);
        ::kill(writer, signal);
        // The shell's convention for a process ended by a signal: 130 for SIGINT, 143 for SIGTERM
        // and 129 for SIGHUP.
        QCOMPARE(childprocess::wait(writer), 128 + signal);
        // A signal's default action ends a process without running destructors, so the
        // destructor's removal alone would not empty the folder here.
        QCOMPARE(namesIn(folder.path()), QStringList{QStringLiteral("r.edb")});
        QCOMPARE(contentsOf(target), QByteArray("old"));
    }
};

// No window or font is needed, so a core application is enough.
QTEST_GUILESS_MAIN(HiddenFileTest)
#include "test_hidden_file.moc"
