/*
 * Tells apart the forms a server name can take and refuses one that would bring a password with
 * it. refusalOf has libpq's own parser split a URI or connection string, and takes from the result
 * both a password given directly and any service it names; a bare name is itself the service. Both
 * routes then meet in one check of the service's entry, which is looked up in the user's file and,
 * only when absent there, in the system's.
 */
#include "server/ServiceName.h"

#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// Debian's libpq looks here when PGSYSCONFDIR is not set.
constexpr const char* kSystemConfigFolder = "/etc/postgresql-common";

bool startsWithScheme(const QString& text)
{
    // The match is case-sensitive and needs the "://", so a database host called "postgres" is
    // still read as a service name.
    return text.startsWith(QStringLiteral("postgresql://")) || text.startsWith(QStringLiteral("postgres://"));
}

struct ServiceEntry {
    // Kept apart from hasPassword because an entry without a password still ends the search:
    // serviceEntry must not go on to the system's file then.
    bool found = false;
    bool hasPassword = false;
};

// The entry [name] of one service file, as libpq reads it: a line holds a
// [section], a key=value, or is blank or a # comment.
ServiceEntry entryIn(const QString& path, const QString& name)
{
    QFile file(path);
    ServiceEntry entry;
    // A file that cannot be opened counts as one without the entry, so the lookup moves on.
    if (!file.open(QIODevice::ReadOnly))
        return entry;
    QTextStream lines(&file);
    bool inside = false;
    QString line;
    while (lines.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // libpq stops at the end of the entry it found.
            if (inside)
                break;
            // The whole trimmed line must match, so "[venue2]" does not open the entry "venue".
            inside = line == QStringLiteral("[%1]").arg(name);
            entry.found = entry.found || inside;
            continue;
        }
        if (!inside)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && line.left(equals).trimmed() == QStringLiteral("password"))
            entry.hasPassword = true;
    }
    return entry;
}

ServiceEntry serviceEntry(const QString& name)
{
    QString userFile = qEnvironmentVariable("PGSERVICEFILE");
    if (userFile.isEmpty())
        userFile = QDir::home().filePath(QStringLiteral(".pg_service.conf"));
    if (const ServiceEntry entry = entryIn(userFile, name); entry.found)
        return entry;
    QString folder = qEnvironmentVariable("PGSYSCONFDIR");
    if (folder.isEmpty())
        folder = QString::fromLatin1(kSystemConfigFolder);
    return entryIn(QDir(folder).filePath(QStringLiteral("pg_service.conf")), name);
}

}  // namespace

bool ServiceName::isUri() const { return startsWithScheme(text); }

bool ServiceName::isConnectionString() const { return !isUri() && text.contains(u'='); }

std::optional<QString> refusalOf(const ServiceName& service)
{
    if (service.text.trimmed().isEmpty())
        return QStringLiteral(u"--server 需要一个服务名或 postgresql:// 地址");
    const QString passwordRefused =
        QStringLiteral(u"%1含有密码；命令行上的密码别的用户用 ps 就能看到，所以不用它。"
                       u"请去掉密码，把它写进 ~/.pgpass（权限 0600）或 PGPASSFILE 指定的文件");
    QString serviceEntryName;
    if (service.isUri() || service.isConnectionString()) {
        char* failure = nullptr;
        PQconninfoOption* options = PQconninfoParse(service.text.toUtf8().constData(), &failure);
        if (options == nullptr) {
            const QString reason = failure != nullptr ? QString::fromUtf8(failure).trimmed() : QString();
            PQfreemem(failure);
            return QStringLiteral(u"--server 的地址写得不对：%1").arg(reason);
        }
        bool password = false;
        for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
            const QString keyword = QString::fromLatin1(option->keyword);
            const bool given = option->val != nullptr && option->val[0] != '\0';
            if (keyword == QStringLiteral("password") && given)
                password = true;
            // A service named inside a URI or string brings its entry's settings along, so that
            // entry is checked as a bare name's is.
            if (keyword == QStringLiteral("service") && given)
                serviceEntryName = QString::fromUtf8(option->val);
        }
        // The service name was copied into a QString above, so the options can go before either
        // way out.
        PQconninfoFree(options);
        if (password)
            return passwordRefused.arg(QStringLiteral(u"--server 的地址"));
    } else {
        serviceEntryName = service.text;
    }
    if (!serviceEntryName.isEmpty() && serviceEntry(serviceEntryName).hasPassword)
        return passwordRefused.arg(QStringLiteral(u"服务 %1 在 pg_service.conf 中的设置").arg(serviceEntryName));
    return std::nullopt;
}
