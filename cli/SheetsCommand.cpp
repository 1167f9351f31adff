/*
 * Prints sign-in sheets room by room. RoomPrint turns the command line into ordered rooms and an
 * open draft, renderSheets() draws into that draft, and RoomPrint's finish() publishes or sends
 * it. Drawing errors travel back as text in the result, so success and failure leave through the
 * same finish() call.
 */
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
    {u"output", u'o', true}, {u"printer", 0, true, true}, {u"ids", 0, true},    {u"room", 0, true},
    {u"part", 0, true},      {u"skip-missing", 0, false}, {u"no-photos", 0, false}, {u"help", u'h', false},
};

constexpr const char16_t* kHelp =
    u"用法：admission-register sheets [名册] (-o 文件.pdf | --printer [打印机])\n"
    u"                                 [--ids 文件 | 身份证号…] [--room 考场] [--part K/N] [--skip-missing]\n"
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
    u"  --ids 文件           只列这些身份证号（每行一个）的考生；也可以直接写在名册后面\n"
    u"  --room 考场          只打印这个考场，例如 --room 01；--room ?? 是读不出考场的考生\n"
    u"  --part K/N           把考场按顺序分成 N 份，只打印第 K 份（供多台机器分担，\n"
    u"                       各份 PDF 可用 qpdf --empty --pages 1.pdf 2.pdf -- 全部.pdf 按顺序合并）；\n"
    u"                       N 不能多于考场数\n"
    u"  --skip-missing       跳过名册中没有的身份证号（默认一个都不打印）\n"
    u"  --no-photos          名册中有照片也不印照片栏\n"
    u"必须给 -o 或 --printer 中的一个。\n";

struct Rendered {
    int pages = 0;
    long long candidates = 0;
    QString error;  // empty when the PDF is whole
};

// Gathers one room's rows completely, then draws them, so memory holds one room of rows at a time.
// A null `photos` means sheets without the photo column. An error ends the drawing at once and
// leaves `pages` at 0, since pages are only counted after the last room.
Rendered renderSheets(Selection& selection, const std::vector<rooms::Room>& rooms, DocumentPhotos* photos,
                      QIODevice& pdf, const QString& pdfPath)
{
    Rendered rendered;
    // The progress total is counted in candidates, not rooms: rooms of 30 and 28 seats give 58
    // steps.
    long long total = 0;
    for (const rooms::Room& room : rooms)
        total += static_cast<long long>(room.seats.size());
    console::Progress progress(QStringLiteral(u"签到表"), total);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral(u"签到表"));
        writer.setCreator(QStringLiteral("admission-register"));
        signinsheet::SheetWriter sheets(writer, photos != nullptr);
        // The sheets have not begun on this path, so it returns without end(); the later error
        // paths call end() first.
        if (!sheets.begin()) {
            rendered.error = QStringLiteral(u"无法写入 PDF 文件 %1").arg(pdfPath);
            return rendered;
        }
        for (const rooms::Room& room : rooms) {
            signinsheet::Room sheet;
            sheet.number = rooms::shownRoom(room.number);
            examtimes::Collector times;
            for (const rooms::Seat& seat : room.seats) {
                // Seats carry only a record number, so the values are read here, one record at a
                // time. One unreadable record fails the whole print, since a sheet lacking a
                // candidate would look complete.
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
                // The ID number goes into the row already masked, as in 310115********5726, so the
                // full number never reaches the sheet writer. The photo is looked up with the full
                // number. A candidate without one gets a null QImage, which keeps the row in
                // place.
                sheet.rows.push_back({textcodec::fromText(seat.seat), value(CandidateField::Name),
                                      value(CandidateField::AdmissionNumber), maskedIdNumber(value(CandidateField::IdNumber)),
                                      photo ? *photo : QImage()});
                // Every candidate's exam time goes into the room's own collector. The heading can
                // only be filled once the last seat has been read, which is why it is set after
                // this loop.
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
        // A failure while closing the PDF counts like a drawing error, even though every room was
        // accepted before.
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
    // A part is whole rooms, so that its sheets are numbered as in one run.
    RoomPrint print;
    // This must come first: the rooms, the register path and the draft used below are ready only
    // when prepare() returns nothing.
    if (const auto done = print.prepare(command, parsed))
        return *done;

    QString error;
    DocumentPhotos photos;
    // With --no-photos the register's photos are not even opened, so trouble reading them cannot
    // stop such a run.
    if (!parsed.has(QStringLiteral("no-photos")) && !photos.open(print.registerPath(), &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    // The pointer is what decides on the photo column: null when there are no photos to show, so
    // the column is left out for the whole print and not room by room.
    const Rendered rendered =
        renderSheets(print.selection(), print.rooms(), photos.any() ? &photos : nullptr, print.draft(),
                     print.pdfPath());
    // Damaged photos are worth a warning only when the sheets were drawn whole; otherwise the
    // error is what the user needs to hear.
    if (rendered.error.isEmpty())
        sayDamagedPhotos(print.registerPath(), photos);
    return print.finish(QStringLiteral(u"签到表"), rendered.error,
                        QStringLiteral(u"已生成签到表（%1 个考场，%2 页，%3 名考生）")
                            .arg(print.rooms().size())
                            .arg(rendered.pages)
                            .arg(rendered.candidates));
}
