/*
 * Prints the lists that hang on exam room doors, one list per room, with seats, names and
 * admission numbers. The shared room printing parses the selection and supplies the rooms and the
 * draft; this command reads each room's records into a list, hands the whole list to the page
 * writer, and returns what the shared finish makes of the result. A single failure text stops the
 * loops and keeps the first reason.
 */
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/RoomPrint.h"
#include "platform/TextCodec.h"
#include "venue/ExamTimes.h"
#include "printing/DoorList.h"
#include "register/CandidateRegister.h"
#include "venue/VenueLine.h"

#include <QPdfWriter>

namespace {

// The fourth value, set for printer alone, lets its argument be left out.
constexpr OptionSpec kOptions[] = {
    {u"output", u'o', true}, {u"printer", 0, true, true}, {u"ids", 0, true},          {u"room", 0, true},
    {u"part", 0, true},      {u"skip-missing", 0, false}, {u"help", u'h', false},
};

constexpr const char16_t* kHelp =
    u"用法：admission-register doors [名册] (-o 文件.pdf | --printer [打印机])\n"
    u"                                [--ids 文件 | 身份证号…] [--room 考场] [--part K/N] [--skip-missing]\n"
    u"\n"
    u"按考场打印贴在考场门上的门贴（默认名册 ./例子.edb）：每个考场一页 A4（人多时续页，\n"
    u"页头在每页重复），考场号和考试时间大到两米外能看清，有考点，和按座位号排列的\n"
    u"座位号、姓名、准考证号。考场按顺序；读不出考场的考生列在考场“??”中。\n"
    u"\n"
    u"  -o 文件.pdf          写成一个 PDF（只有本人可读），写完整后才出现在这个名字下\n"
    u"  --printer [打印机]   送往打印机（CUPS 队列名；不写名字时用默认打印机），一份作业\n"
    u"  --ids 文件           只列这些身份证号（每行一个）的考生；也可以直接写在名册后面\n"
    u"  --room 考场          只打印这个考场，例如 --room 01；--room ?? 是读不出考场的考生\n"
    u"  --part K/N           把考场按顺序分成 N 份，只打印第 K 份（各份 PDF 可按顺序合并）；\n"
    u"                       N 不能多于考场数\n"
    u"  --skip-missing       跳过名册中没有的身份证号（默认一个都不打印）\n"
    u"必须给 -o 或 --printer 中的一个。\n";

}  // namespace

int runDoors(const QStringList& arguments)
{
    const QString command = QStringLiteral("doors");
    Arguments parsed;
    if (const auto done = parseSubcommand(command, arguments, kOptions, kHelp, parsed))
        return *done;
    RoomPrint print;
    if (const auto done = print.prepare(command, parsed))
        return *done;

    QString failure;
    int pages = 0;
    {
        QPdfWriter writer(&print.draft());
        writer.setTitle(QStringLiteral(u"门贴"));
        writer.setCreator(QStringLiteral("admission-register"));
        doorlist::DoorListWriter doors(writer);
        console::Progress progress(QStringLiteral(u"门贴"), print.candidates());
        long long done = 0;
        const QString venue = venueLine();
        if (!doors.begin())
            failure = QStringLiteral(u"无法写入 PDF 文件");
        for (const rooms::Room& room : print.rooms()) {
            // Needed because the break in the seat loop ends only the current room.
            if (!failure.isEmpty())
                break;
            doorlist::Room list;
            list.number = rooms::shownRoom(room.number);
            list.venue = venue;
            // A fresh collector for each room keeps one room's exam times off the next room's
            // door.
            examtimes::Collector times;
            for (const rooms::Seat& seat : room.seats) {
                const auto values = print.record(seat);
                if (!values) {
                    failure = QStringLiteral(u"名册没能读完");
                    break;
                }
                list.rows.push_back({textcodec::fromText(seat.seat), fieldText(*values, CandidateField::Name),
                                     fieldText(*values, CandidateField::AdmissionNumber)});
                times.add(fieldText(*values, CandidateField::ExamTime));
                progress.advance(++done);
            }
            // The times are known only once all the room's seats are read, so the list is gathered
            // whole before anything is drawn.
            list.examTimes = times.sorted();
            // A room whose records could not all be read is not drawn, so no list goes out with
            // candidates left off.
            if (failure.isEmpty() && !doors.addRoom(list))
                failure = QStringLiteral(u"PDF 没能开始新的一页");
        }
        pages = doors.pages();
        // The writer is ended even after a failure, without replacing the earlier reason.
        if (!doors.end() && failure.isEmpty())
            failure = QStringLiteral(u"PDF 没能写完");
    }
    return print.finish(QStringLiteral(u"门贴"), failure,
                        QStringLiteral(u"已生成门贴（%1 个考场，%2 页，%3 名考生）")
                            .arg(print.rooms().size())
                            .arg(pages)
                            .arg(print.candidates()));
}
