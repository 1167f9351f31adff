/*
 * Stores photos into an existing register, all or nothing unless --skip-invalid is given. The
 * candidates read from the register tell importPhotos whom a file may belong to; accepted photos
 * go through a callback into a PhotoUpdate, refused ones into an optional RejectsFile. The checks
 * that can end the command stand before update.publish(), which puts the new register in place.
 * The rejects file is finished before that step and published after it.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/OutputFiles.h"
#include "venue/PhotoImport.h"
#include "venue/RejectsFile.h"
#include "register/PhotoStore.h"

#include <QFileInfo>

#include <optional>

namespace {

constexpr OptionSpec kOptions[] = {
    {u"skip-invalid", 0, true}, {u"replace", 0, false}, {u"help", u'h', false}};

constexpr const char16_t* kHelp =
    u"用法：admission-register photos 名册 照片文件夹|照片.zip [--skip-invalid 拒绝.csv [--replace]]\n"
    u"\n"
    u"把考生照片存入已有的名册，或换掉其中的照片；名册中的考生和其余照片不变。\n"
    u"每个文件（JPEG 或 PNG，子文件夹中的也算）的名字是考生的身份证号码或准考证号；\n"
    u"照片摆正、裁成 3:4、缩成 24 × 32 mm 印刷所需的 283 × 378 像素后存入。\n"
    u"名册整个换成新的，旧名册保留为 名册.<日期-时间>.bak。\n"
    u"\n"
    u"默认全有或全无：有任何一张照片被拒绝，名册就不改动，并列出所有被拒绝的文件（退出码 1）。\n"
    u"\n"
    u"选项：\n"
    u"  --skip-invalid 文件    只存合格的照片，被拒绝的文件连同原因写入该 CSV 文件；它不能是\n"
    u"                         名册、名册的备份或照片\n"
    u"  --replace              替换已有的 --skip-invalid 文件\n"
    u"  -h, --help             显示本帮助\n";

}  // namespace

int runPhotos(const QStringList& arguments)
{
    Arguments parsed;
    if (const auto done = parseSubcommand(QStringLiteral("photos"), arguments, kOptions, kHelp, parsed))
        return *done;
    if (parsed.positional().size() != 2)
        return console::usageError(QStringLiteral("photos"),
                                   parsed.positional().size() < 2 ? QStringLiteral(u"要给名册和照片所在的文件夹或 zip")
                                                                  : QStringLiteral(u"只能给一个名册和一个照片文件夹或 zip"));
    const QString registerPath = parsed.positional()[0];
    const QString photosPath = parsed.positional()[1];
    const QString rejectsPath = parsed.value(QStringLiteral("skip-invalid"));
    const QString shownRegister = QFileInfo(registerPath).absoluteFilePath();
    const bool replace = parsed.has(QStringLiteral("replace"));
    // Unlike in import, --replace has no bearing on the register here, which is replaced in either
    // case; given alone it would do nothing, so it is refused.
    if (replace && rejectsPath.isEmpty())
        return console::usageError(QStringLiteral("photos"), QStringLiteral(u"--replace 只替换 --skip-invalid 的文件，要一起给"));
    KeptFiles kept;
    kept.addRegister(registerPath);
    kept.add(QStringLiteral(u"照片"), photosPath);
    if (const auto wrong = kept.refuseAsOutput(QStringLiteral("photos"), QStringLiteral("--skip-invalid"), rejectsPath))
        return *wrong;
    // Asked before the register is read, so an existing rejects file stops the command before the
    // long work, not after it.
    if (const auto existing = refuseExisting(rejectsPath, replace, QStringLiteral("--skip-invalid")))
        return *existing;

    // known.candidates serves twice: to match photos to people, and at the end to count those left
    // without one.
    const RegisterCandidates known = photoCandidatesOf(registerPath);
    if (!known.read) {
        console::say(QStringLiteral(u"%1: 错误：不是本程序能读的名册（不存在、不是 SQLite 文件，或布局、版本不对）")
                         .arg(registerPath));
        return console::Failure;
    }
    // Stays empty without --skip-invalid; that emptiness is what later turns a single refused
    // photo into a failure of the whole run.
    std::optional<RejectsFile> rejects;
    QString error;
    if (!rejectsPath.isEmpty()) {
        rejects.emplace(rejectsPath, RejectsFile::Columns::Files);
        if (!rejects->begin(&error)) {
            console::say(QStringLiteral(u"错误：%1").arg(error));
            return console::Failure;
        }
    }
    PhotoUpdate update(registerPath);
    if (!update.begin(&error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    const console::ProgressDisplay progress;
    // The callback hands back the result of put, so a failed write reaches importPhotos; the
    // rejects pointer is null when no such file was asked for.
    const PhotoImportReport photos = importPhotos(
        photosPath, known.candidates,
        [&update](TextView idNumber, const QByteArray& jpeg, int width, int height) {
            return update.put(idNumber, jpeg, width, height);
        },
        console::photoListener(), rejects ? &*rejects : nullptr, progress.callback());
    if (photos.sourceMissing) {
        console::say(QStringLiteral(u"错误：%1 不存在；要给照片所在的文件夹或 zip 文件").arg(photosPath));
        return console::Failure;
    }
    if (photos.unreadable)
        return console::Failure;
    if (photos.storeFailed) {
        console::say(QStringLiteral(u"错误：%1；%2 没有改动").arg(update.writeError(), shownRegister));
        return console::Failure;
    }
    // With a rejects file the run goes on without the refused photos; without one, a single
    // refusal ends it here, before publish.
    if (photos.refused > 0 && !rejects) {
        console::say(QStringLiteral(u"错误：%1 张照片被拒绝，名册没有改动；换掉或删去这些照片后重来，"
                                    u"或用 --skip-invalid 文件 只存其余的照片")
                         .arg(photos.refused));
        return console::Failure;
    }
    // Publishing now would swap the register for one with no new photo and leave a needless
    // backup.
    if (photos.stored == 0) {
        for (const QString& note : photos.summaryNotes)
            console::say(note);
        console::say(QStringLiteral(u"错误：%1 中没有可以存入的照片；名册没有改动").arg(photosPath));
        return console::Failure;
    }
    // The refused files are written whole first, and named once the register is.
    if (rejects && !rejects->finish(&error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    const PhotoUpdate::Published published = update.publish();
    if (!published.ok()) {
        console::say(QStringLiteral(u"错误：%1").arg(published.error));
        return console::Failure;
    }
    // By now the new register is in place and nothing here takes it back, so the message says the
    // photos are stored even though the exit code is Failure.
    if (rejects && !rejects->publish(&error, replace)) {
        console::say(QStringLiteral(u"错误：%1；照片已存入 %2").arg(error, shownRegister));
        return console::Failure;
    }
    for (const QString& note : photos.summaryNotes)
        console::say(note);
    QString summary = QStringLiteral(u"已存入 %1 张照片到 %2").arg(photos.stored).arg(shownRegister);
    // A negative result is no count: the clause is then left out, rather than the command failing
    // after its work is done.
    if (const long long missing = candidatesWithoutPhoto(registerPath, known.candidates, photos.photographed);
        missing >= 0)
        summary += QStringLiteral(u"；%1 名考生没有照片").arg(missing);
    if (photos.refused > 0)
        summary += QStringLiteral(u"；%1 张照片被拒绝，见 %2").arg(photos.refused).arg(rejectsPath);
    if (photos.warnings > 0)
        summary += QStringLiteral(u"；%1 条警告").arg(photos.warnings);
    summary += QStringLiteral(u"；旧名册保留为 %1").arg(published.backupPath);
    console::say(summary);
    return console::Success;
}
