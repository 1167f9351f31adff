/*
 * Handles `server init`: it checks the command line, opens the register's check-in side, logs in
 * to the PostgreSQL service and has the layout set up there under that register's fingerprint. A
 * wrong command line or a register that cannot be opened therefore ends the run before the server
 * is contacted. Wrong words exit as a usage error, and later trouble exits as a failure with its
 * reason said.
 */
#include "cli/Arguments.h"
#include "cli/CheckInFiles.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "server/ServerLayout.h"
#include "venue/CheckInRegister.h"

namespace {

constexpr OptionSpec kOptions[] = {{u"help", u'h', false}};

constexpr const char16_t* kHelp =
    u"用法：admission-register server init 服务 [名册]\n"
    u"\n"
    u"在考点已有的 PostgreSQL 服务器和数据库上建好签到用的表（admission 模式），和两个不能登录、\n"
    u"没有密码的角色：admission_door（门：读签到、记扫描、签到和本门的撤销）与 admission_admin\n"
    u"（考务办公室：读全部记录、撤销任何签到）。服务器从此只为这份名册（默认 ./例子.edb）签到：\n"
    u"用别的名册的门会被拒绝。再运行一次不改动已有的记录；数据库里已有别的程序的同名表时什么也不改。\n"
    u"服务是 pg_service.conf 的服务名或 postgresql:// 地址，不能含密码（密码放在 ~/.pgpass）；\n"
    u"登录名要能建表和角色。本命令不设、不显示、不保存任何密码。\n"
    u"退出码：0 成功；1 服务器拒绝或失败；2 用法错误（包括服务含密码）。\n";

constexpr std::chrono::milliseconds kLoginWait{5000};

}  // namespace

int runServer(const QStringList& arguments)
{
    const QString command = QStringLiteral("server");
    Arguments parsed;
    if (const auto done = parseSubcommand(command, arguments, kOptions, kHelp, parsed))
        return *done;
    QStringList words = parsed.positional();
    if (words.isEmpty() || words.front() != QStringLiteral("init"))
        return console::usageError(command, QStringLiteral(u"要给出 init，例如 server init 考点服务器"));
    words.removeFirst();
    // With `init` taken off, one word is the service and two are the service and the register;
    // `init a b c` leaves three and is refused.
    if (words.isEmpty() || words.size() > 2)
        return console::usageError(command, QStringLiteral(u"要给出服务名，和可以不给的名册"));
    const ServiceName service{words.front()};
    // Refused here, before any connection, so a service that carries a password is a usage error
    // and never reaches connect().
    if (const std::optional<QString> refusal = refusalOf(service))
        return console::usageError(command, *refusal);
    const QString registerPath = words.size() == 2 ? words.back() : kDefaultRegister;

    CheckInRegister checkInRegister;
    if (!openCheckInRegister(registerPath, checkInRegister))
        return console::Failure;

    ServerSession session;
    ServerError error;
    if (!session.connect(service, ServerSession::after(kLoginWait), &error)) {
        console::say(QStringLiteral(u"错误：连不上服务器：%1").arg(describe(error)));
        return console::Failure;
    }
    server_layout::Refusal refusal;
    // The fingerprint, not the path, ties the server to this register. On failure `refusal` is
    // asked first, and only when it is unset does the text come from `error`.
    if (!server_layout::initialise(session, checkInRegister.fingerprint(), &refusal, &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(refusal ? server_layout::describe(refusal) : describe(error)));
        return console::Failure;
    }
    console::say(QStringLiteral(u"服务器已准备好为 %1 签到：表在 admission 模式中，角色 admission_door 和 "
                                u"admission_admin；请为每个门建登录名并 GRANT admission_door")
                     .arg(registerPath));
    return console::Success;
}
