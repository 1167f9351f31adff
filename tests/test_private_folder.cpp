/*
 * Builds real folders, links and owners under a throw-away home, points the environment at them,
 * and checks which folder the draft code picks and how it leaves it. Each table row pairs a state
 * of XDG_RUNTIME_DIR with a state of the cache folder; the test body turns both into files before
 * its one call to forDrafts, then checks the outcome the row names. OwnHome saves three variables
 * and gives them back when it goes out of scope, so no row sees another's environment. A second
 * test covers provideRuntimeFolder, with the variable set and then unset.
 */
#include "platform/PrivateFolder.h"

#include "support/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What XDG_RUNTIME_DIR names, and what stands where the cache folder goes.
enum class Runtime { Unset, OwnClosed, OpenToOthers, Link, Missing };
enum class Cache { Absent, OwnClosed, OpenToOthers, Link, OthersOwned };
enum class Chosen { Runtime, Cache, Refused };

// The environment variable as it was, given back when the test ends.
class Variable {
public:
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so had_
    // records which it was.
    explicit Variable(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name)) {}
    ~Variable()
    {
        if (had_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the names used here are
    // string literals.
    const char* name_;
    bool had_;
    QByteArray value_;
};

// A fresh home folder with no XDG_CACHE_HOME, the environment given back after.
struct OwnHome : WorkFolder {
    // The members below are initialised before this body runs, so they hold the values from before
    // these two changes. XDG_RUNTIME_DIR is saved but not altered here: each test sets or unsets
    // it.
    OwnHome()
    {
        qputenv("HOME", QFile::encodeName(path()));
        qunsetenv("XDG_CACHE_HOME");
    }
    const Variable runtime{"XDG_RUNTIME_DIR"};
    const Variable cache{"XDG_CACHE_HOME"};
    const Variable home{"HOME"};
};

// mkdir's mode is cut down by the umask (0775 under 022 would become 0755), so chmod sets the
// exact mode afterwards. A path that already exists makes mkdir, and so this, fail.
bool makeFolder(const QString& path, mode_t mode)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

}  // namespace

// Needed for QTest to hold these enums in table columns, and written at global scope because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(Runtime)
Q_DECLARE_METATYPE(Cache)
Q_DECLARE_METATYPE(Chosen)

class PrivateFolderTest : public QObject {
    Q_OBJECT
private slots:
    // A print job's drafts go to the session's own folder when it is one
    // that no one else may enter; else to the user's cache, made or closed
    // to others, never to a folder that is a link or someone else's.
    void draftsGoWhereOnlyTheUserSeesThem_data()
    {
        QTest::addColumn<Runtime>("runtime");
        QTest::addColumn<Cache>("cache");
        QTest::addColumn<Chosen>("chosen");
        QTest::newRow("the session's own folder") << Runtime::OwnClosed << Cache::Absent << Chosen::Runtime;
        QTest::newRow("no session folder: the cache folder, made") << Runtime::Unset << Cache::Absent << Chosen::Cache;
        QTest::newRow("a session folder others may enter") << Runtime::OpenToOthers << Cache::Absent << Chosen::Cache;
        QTest::newRow("a session folder that is a link") << Runtime::Link << Cache::Absent << Chosen::Cache;
        QTest::newRow("a session folder that is not there") << Runtime::Missing << Cache::Absent << Chosen::Cache;
        QTest::newRow("the cache folder as it was left") << Runtime::Unset << Cache::OwnClosed << Chosen::Cache;
        QTest::newRow("the cache folder opened to others, closed again")
            << Runtime::Unset << Cache::OpenToOthers << Chosen::Cache;
        QTest::newRow("the cache folder a link") << Runtime::Unset << Cache::Link << Chosen::Refused;
        QTest::newRow("the cache folder another user's") << Runtime::Unset << Cache::OthersOwned << Chosen::Refused;
    }
    void draftsGoWhereOnlyTheUserSeesThem()
    {
        QFETCH(Runtime, runtime);
        QFETCH(Cache, cache);
        QFETCH(Chosen, chosen);
        const OwnHome home;

        const QString session = home.file(QStringLiteral("session"));
        const QString elsewhere = home.file(QStringLiteral("elsewhere"));
        // Where the links point is itself the user's own and closed to others, so a link can be
        // turned down only for being a link.
        QVERIFY(makeFolder(elsewhere, 0700));
        switch (runtime) {
        case Runtime::Unset:
            qunsetenv("XDG_RUNTIME_DIR");
            break;
        case Runtime::OwnClosed:
        case Runtime::OpenToOthers:
            QVERIFY(makeFolder(session, runtime == Runtime::OwnClosed ? 0700 : 0755));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
            break;
        case Runtime::Link:
            QVERIFY(QFile::link(elsewhere, session));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
            break;
        // The variable names a path at which nothing was made.
        case Runtime::Missing:
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
            break;
        }
        const QString drafts = home.file(QStringLiteral(".cache/admission-ticket"));
        // mkdir makes one level only, so the parent comes first. In the Absent rows not even
        // .cache exists.
        if (cache != Cache::Absent)
            QVERIFY(makeFolder(home.file(QStringLiteral(".cache")), 0755));
        switch (cache) {
        case Cache::Absent:
            break;
        case Cache::OwnClosed:
        case Cache::OpenToOthers:
            QVERIFY(makeFolder(drafts, cache == Cache::OwnClosed ? 0700 : 0775));
            break;
        case Cache::Link:
            QVERIFY(QFile::link(elsewhere, drafts));
            break;
        case Cache::OthersOwned: {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            const passwd* nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            // Mode 0700 leaves the owner as the only thing wrong with this folder.
            QVERIFY(makeFolder(drafts, 0700));
            QCOMPARE(::chown(QFile::encodeName(drafts).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            break;
        }
        }

        QString error;
        const QString folder = privatefolder::forDrafts(&error);
        switch (chosen) {
        case Chosen::Runtime:
            QCOMPARE(folder, session);
            break;
        case Chosen::Cache:
            QVERIFY2(folder == drafts, qPrintable(folder + u' ' + error));
            // Holds for a folder just made, one found at 0700 and one found at 0775 alike.
            QCOMPARE(modeOf(drafts), mode_t{0700});
            QVERIFY(!QFileInfo(drafts).isSymLink());
            break;
        case Chosen::Refused:
            QCOMPARE(folder, QString());
            // The message has to name the folder that was refused.
            QVERIFY2(error.contains(drafts), qPrintable(error));
            // What the link points at is left as it was.
            QCOMPARE(modeOf(elsewhere), mode_t{0700});
            break;
        }
    }

    // With no XDG_RUNTIME_DIR the program points it at its own folder, so
    // that Qt makes none in the shared temporary folder; one that is set
    // stays as it is.
    void aRuntimeFolderIsProvided()
    {
        const OwnHome home;
        // Nothing is made at this path: being set is enough for the value to stay.
        qputenv("XDG_RUNTIME_DIR", "/somewhere/given");
        privatefolder::provideRuntimeFolder();
        QCOMPARE(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/somewhere/given"));
        qunsetenv("XDG_RUNTIME_DIR");
        privatefolder::provideRuntimeFolder();
        QCOMPARE(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")), home.file(QStringLiteral(".cache/admission-ticket")));
        QCOMPARE(modeOf(home.file(QStringLiteral(".cache/admission-ticket"))), mode_t{0700});
    }
};

QTEST_GUILESS_MAIN(PrivateFolderTest)
#include "test_private_folder.moc"
