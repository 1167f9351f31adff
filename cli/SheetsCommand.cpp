#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "venue/DocumentPhotos.h"
#include "venue/ExamTimes.h"
#include "venue/MaskedId.h"
#include "cli/PrintOutput.h"
#include "cli/RoomPrint.h"
#include "venue/Rooms.h"
#include "venue/Selection.h"
#include "platform/TextCodec.h"
#include "printing/SignInSheet.h"
#include "register/CandidateRegister.h"

#include <QFile>
#include <QPdfWriter>

#include <optional>

namespace {

constexpr OptionSpec kOptions[] = {
    {u"output", u'o', true},
    {u"printer", 0, true, true},
    {u"room", 0, true},
    {u"part", 0, true},
    {u"no-photos", 0, false},
    {u"help", u'h', false},
};

constexpr const char16_t* kHelp =
    u"用法：admission-register sheets [名册] (-o 文件.pdf | --printer [打印机]) [--room 考场] [--part K/N]\n"
    u"                                 [--no-photos]\n"
    u"\n"
    u"按考场打印签到表（默认名册 ./例子.edb）：每个考场从新的一页开始，A4 纵向，\n"
    u"有考场号、考场里的考试时间，和按座位号排列的座位号、姓名、准考证号、身份证号码\n"
    u"（出生日期遮住：310115********5726）以及留空的签名栏；名册中有照片时，签名栏前\n"
    u"还有一栏照片。页码“第 x 页 / 共 y 页”按考场计。\n"
    u"考场和座位号按准考证号读出，和准考证上的一样；读不出考场的考生列在考场“??”中。\n"
    u"\n"
    u"  -o 文件.pdf          写成一个 PDF（只有本人可读），写完整后才出现在这个名字下\n"
    u"  --printer [打印机]   送往打印机（CUPS 队列名；不写名字时用默认打印机），一份作业\n"
    u"  --room 考场          只打印这个考场，例如 --room 01；--room ?? 是读不出考场的考生\n"
    u"  --part K/N           把考场按顺序分成 N 份，只打印第 K 份（供多台机器分担，\n"
    u"                       各份 PDF 可用 qpdf --empty --pages 1.pdf 2.pdf -- 全部.pdf 按顺序合并）\n"
    u"  --no-photos          名册中有照片也不印照片栏\n"
    u"必须给 -o 或 --printer 中的一个。\n";

struct Rendered {
    int pages = 0;
    long long candidates = 0;
    QString error;  // empty when the PDF is whole
};

Rendered renderSheets(Selection& selection, const std::vector<rooms::Room>& rooms, DocumentPhotos* photos,
                      QIODevice& pdf, const QString& pdfPath)
{
    Rendered rendered;
    long long total = 0;
    for (const rooms::Room& room : rooms)
        total += static_cast<long long>(room.seats.size());
    console::Progress progress(QStringLiteral(u"签到表"), total);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral(u"签到表"));
        writer.setCreator(QStringLiteral("admission-register"));
        signinsheet::SheetWriter sheets(writer, photos != nullptr);
        if (!sheets.begin()) {
            rendered.error = QStringLiteral(u"无法写入 PDF 文件 %1").arg(pdfPath);
            return rendered;
        }
        for (const rooms::Room& room : rooms) {
            signinsheet::Room sheet;
            sheet.number = rooms::shownRoom(room.number);
            examtimes::Collector times;
            for (const rooms::Seat& seat : room.seats) {
                const auto values = selection.store().record(seat.record);
                if (!values) {
                    rendered.error = QStringLiteral(u"读名册的第 %1 条记录出错").arg(seat.record);
                    sheets.end();
                    return rendered;
                }
                const auto value = [&](CandidateField field) { return fieldText(*values, field); };
                // Held by the room's rows until its pages are drawn; a copy is the
                // same image, so the PDF holds it once.
                const QImage* photo =
                    photos ? photos->photoFor((*values)[static_cast<size_t>(CandidateField::IdNumber)]) : nullptr;
                sheet.rows.push_back({textcodec::fromText(seat.seat), value(CandidateField::Name),
                                      value(CandidateField::AdmissionNumber), maskedIdNumber(value(CandidateField::IdNumber)),
                                      photo ? *photo : QImage()});
                times.add(value(CandidateField::ExamTime));
                progress.advance(++rendered.candidates);
            }
            sheet.examTimes = times.sorted();
            if (!sheets.addRoom(sheet)) {
                rendered.error = QStringLiteral(u"PDF 没能开始新的一页");
                sheets.end();
                return rendered;
            }
        }
        rendered.pages = sheets.pages();
        if (!sheets.end())
            rendered.error = QStringLiteral(u"PDF 没能写完");
    }
    progress.finish();
    return rendered;
}

}  // namespace

int runSheets(const QStringList& arguments)
{
    const QString command = QStringLiteral("sheets");
    Arguments parsed;
    if (const auto done = parseSubcommand(command, arguments, kOptions, kHelp, parsed))
        return *done;
    if (parsed.positional().size() > 1)
        return console::usageError(command, QStringLiteral(u"只能给一个名册：%1").arg(parsed.positional().join(u' ')));
    const std::optional<PrintOutput> output = PrintOutput::fromArguments(parsed, command);
    if (!output)
        return console::Usage;
    RoomChoice choice;
    if (const auto wrong = readRoomChoice(command, parsed, choice))
        return *wrong;
    const bool oneRoom = choice.oneRoom;
    const QString& askedRoom = choice.askedRoom;
    const QString registerPath =
        parsed.positional().isEmpty() ? kDefaultRegister : parsed.positional().front();

    // A queue that cannot take the job is said before any work is done; the
    // PDF is private while it is written, and removed if the work stops.
    PrintDestination destination;
    QString error;
    if (!destination.open(*output, &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    SelectionRequest request;
    request.registerPath = registerPath;
    Selection selection;
    if (!selection.open(request, console::say))
        return console::Failure;

    const console::ProgressDisplay progress;
    rooms::Grouped grouped = rooms::groupByRoom(selection, oneRoom ? askedRoom : QString(), progress.callback());
    if (!grouped.read) {
        console::say(QStringLiteral(u"%1: 错误：读名册出错").arg(registerPath));
        return console::Failure;
    }
    if (grouped.rooms.empty()) {
        if (!oneRoom) {
            console::say(QStringLiteral(u"%1: 错误：名册中没有考生，没有签到表可打印").arg(registerPath));
            return console::Failure;
        }
        console::say(QStringLiteral(u"%1: 错误：名册中没有考场 %2 的考生；名册中的考场：%3")
                         .arg(registerPath, askedRoom, grouped.known.join(QStringLiteral(u"、"))));
        return console::Failure;
    }
    // A part is whole rooms, so that its sheets are numbered as in one run.
    std::optional<std::vector<rooms::Room>> chosen = roomsOfPart(std::move(grouped.rooms), choice.part);
    if (!chosen)
        return console::Failure;
    const std::vector<rooms::Room>& rooms = *chosen;

    if (rooms.back().number.empty())
        console::say(QStringLiteral(u"%1: 警告：%2 名考生的准考证号中读不出考场（应为“单位-考场-座位”），列在考场“??”的签到表中")
                         .arg(registerPath)
                         .arg(rooms.back().seats.size()));

    DocumentPhotos photos;
    if (!parsed.has(QStringLiteral("no-photos")) && !photos.open(registerPath, &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    const Rendered rendered =
        renderSheets(selection, rooms, photos.any() ? &photos : nullptr, destination.draft(),
                     destination.pdfPath());
    if (!rendered.error.isEmpty()) {
        console::say(QStringLiteral(u"错误：%1").arg(rendered.error));
        return console::Failure;
    }
    if (!destination.finish(QStringLiteral(u"签到表"), &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    console::say(QStringLiteral(u"已生成签到表（%1 个考场，%2 页，%3 名考生）%4")
                     .arg(rooms.size())
                     .arg(rendered.pages)
                     .arg(rendered.candidates)
                     .arg(destination.describe().trimmed()));
    return console::Success;
}
