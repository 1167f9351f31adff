/*
 * Prints one ticket page per selected candidate, with a photo frame and a barcode when asked. The
 * command line is settled first, then the selection and photos are opened, and only then the
 * destination. Pages are drawn into the destination's draft by one print job, which must end
 * before the draft is finished. Each failure returns before that finish, so a run delivers all its
 * tickets or none.
 */
#include "cli/AdmissionBarcode.h"
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "venue/DocumentPhotos.h"
#include "cli/PrintOutput.h"
#include "cli/RoomPrint.h"
#include "venue/Selection.h"
#include "cli/TicketPhotos.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "printing/PdfPrintService.h"
#include "printing/TicketPhotoFrame.h"
#include "ticket/TicketPage.h"

#include <QFileInfo>

namespace {

constexpr OptionSpec kOptions[] = {
    {u"output", u'o', true},  {u"printer", 0, true, true}, {u"ids", 0, true},
    {u"room", 0, true},       {u"part", 0, true},          {u"skip-missing", 0, false},
    {u"photos", 0, false},    {u"barcode", 0, false},      {u"help", u'h', false},
};

constexpr const char16_t* kHelp =
    u"用法：admission-register tickets [名册] (-o 文件.pdf | --printer [打印机])\n"
    u"                                  [--ids 文件 | 身份证号…] [--room 考场] [--part K/N] [--skip-missing]\n"
    u"                                  [--photos] [--barcode]\n"
    u"\n"
    u"为名册（默认 ./例子.edb）中的考生每人打印一页准考证，与窗口程序打印的完全相同。\n"
    u"默认按名册顺序打印全部考生；给出身份证号（或 --ids 文件，每行一个）时按给出的顺序打印。\n"
    u"\n"
    u"选项：\n"
    u"  -o, --output 文件.pdf   写成一个 PDF（只有本人可读）\n"
    u"  --printer [打印机]      作为一个作业送到打印机；不给名字时用默认打印机\n"
    u"  --ids 文件              要打印的身份证号，每行一个\n"
    u"  --room 考场             只打印该考场（如 01）的考生\n"
    u"  --part K/N              只打印所选考生平均分成 N 段后的第 K 段，便于多台机器分担；\n"
    u"                          N 不能多于考生数\n"
    u"  --skip-missing          跳过名册中没有的身份证号（默认一个都不打印）\n"
    u"  --photos                在准考证右上方的照片框里印上名册中的照片；没有照片的考生\n"
    u"                          是空框，框里写“贴照片处”。不加时与窗口程序打印的完全相同\n"
    u"  --barcode               在“打印日期”一行的左边印上准考证号的条码（Code 128），条码下面\n"
    u"                          是准考证号，供考场门口的扫码枪读取；准考证号太长放不下时\n"
    u"                          这一张不印条码并给出警告\n"
    u"  -h, --help              显示本帮助\n";

// Relies on the first four values of a candidate being the ticket's particulars in the order
// TicketParticulars takes them.
TicketParticulars particularsOf(const Candidate& candidate)
{
    return {candidate.values[0], candidate.values[1], candidate.values[2], candidate.values[3]};
}

// Positions in Candidate::values, which must agree with the order particularsOf() relies on.
constexpr size_t kIdNumber = 1;
constexpr size_t kAdmissionNumber = 2;
// Must match the 0.1 mm units in which ticketPhotoFrame() and ticketBarcodeBox() give their boxes.
constexpr double kPageUnitsPerMm = 10.0;

// The photos of the candidates a run prints, each embedded once however
// often the run names the candidate.
bool openPhotos(const SelectionRequest& request, Selection& selection, DocumentPhotos& photos)
{
    QString error;
    if (!photos.open(request.registerPath, &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return false;
    }
    // A register without photos is no error: the run goes on and each ticket gets an empty frame.
    if (!photos.any())
        console::say(QStringLiteral(u"%1: 警告：名册中没有照片，每张准考证上是空的照片框").arg(request.registerPath));
    // Only ID numbers selected more than once are kept, so memory does not grow with every photo
    // of a long run.
    if (photos.any())
        photos.keepForRepeats(selection.idNumbersSelectedTwice());
    return true;
}

// "姓名" of "姓    名：张三".
QString lineLabel(TextView line)
{
    QString label = textcodec::fromText(line);
    // A line without the full-width colon gives -1 here, which truncate() treats as 0, so its
    // label is empty.
    label.truncate(label.indexOf(u'：'));
    return label.remove(u' ');
}

}  // namespace

int runTickets(const QStringList& arguments)
{
    Arguments parsed;
    if (const auto done = parseSubcommand(QStringLiteral("tickets"), arguments, kOptions, kHelp, parsed))
        return *done;
    QString error;
    const QString command = QStringLiteral("tickets");
    SelectionRequest request;
    // With false, a word that is no ID number is not a usage error here; it is looked up and
    // counts as not found.
    if (const auto wrong = readSelectionRequest(command, parsed, request, false))
        return *wrong;
    // A ticket run's part is a slice of its candidates, not of its rooms.
    RoomChoice choice;
    if (const auto wrong = readRoomChoice(command, parsed, choice))
        return *wrong;
    // The room and the part have to be in the request before the selection is opened from it.
    // Without --room the name stays empty.
    request.room = choice.askedRoom;
    std::tie(request.part, request.parts) = choice.part;
    const std::optional<PrintOutput> output = PrintOutput::fromArguments(parsed, command, request);
    if (!output)
        return console::Usage;

    Selection selection;
    if (!openSelection(selection, request))
        return console::Failure;
    // total() counts the chosen candidates before the part is cut out, while size(), used for the
    // progress below, counts this part. With 3 candidates, --part 1/4 is refused although part 1
    // alone would have a page.
    if (selection.total() == 0) {
        console::say(QStringLiteral(u"错误：没有要打印的考生"));
        return console::Failure;
    }
    // Every part must hold a page, or the parts run side by side and joined
    // in order would fail where one is empty.
    if (request.parts > selection.total())
        return console::usageError(command, QStringLiteral(u"--part %1/%2：所选考生只有 %3 名，分不成 %2 份；"
                                                          u"份数不能多于考生数")
                                                .arg(request.part)
                                                .arg(request.parts)
                                                .arg(selection.total()));
    const bool withPhotos = parsed.has(QStringLiteral("photos"));
    DocumentPhotos photos;
    if (withPhotos && !openPhotos(request, selection, photos))
        return console::Failure;
    // Both boxes depend on the ticket's layout and not on a candidate, so they are worked out once
    // for the run.
    const QRectF frame = ticketPhotoFrame();
    const bool withBarcode = parsed.has(QStringLiteral("barcode"));
    const QRectF barcodeBox = ticketBarcodeBox();
    const admissionbarcode::Page barcodePage{request.registerPath, QStringLiteral(u"准考证")};

    // Opened after every check above, so a run that is refused never starts an output.
    PrintDestination target;
    if (!target.open(*output, &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    // The window's page, drawn the same way: the same service draws both.
    PdfPrintService printer;
    printer.setOutput(&target.draft());
    printer.startJob(ticketJob());
    const SystemClock clock;
    console::Progress progress(QStringLiteral(u"准考证"), selection.size());
    long long pages = 0;
    long long photographed = 0;
    long long barcoded = 0;
    QStringList intoFrame;  // the lines that would run into the photo
    const bool read = selection.forEach([&](const Candidate& candidate) {
        // startJob() already gives the first page, so a new one is begun only from the second
        // candidate on; otherwise the job would open with a blank page.
        if (pages > 0 && !printer.newPage())
            return false;
        const std::vector<PageStep> page = ticketPage(particularsOf(candidate), clock.today());
        drawPage(printer, page);
        if (withPhotos) {
            // A line that is too long does not stop the loop. All such lines are collected, so the
            // user learns every affected candidate from one run; the pages drawn meanwhile are
            // dropped at the end.
            if (const auto line = lineIntoFrame(page, frame))
                intoFrame << QStringLiteral(u"名册第 %1 条记录（准考证号 %2）：“%3”一行太长，会伸进照片框")
                                 .arg(candidate.record)
                                 .arg(textcodec::fromText(candidate.values[kAdmissionNumber]),
                                      lineLabel(page[*line].text));
            // Without a photo the frame is still drawn, empty, and the ticket is left out of the
            // photo count.
            const QImage* photo = photos.photoFor(candidate.values[kIdNumber]);
            photographed += photo ? 1 : 0;
            printer.paintInPageUnits([&](QPainter& painter) {
                ticketphoto::drawPhotoFrame(painter, frame, kPageUnitsPerMm, photo);
            });
        }
        if (withBarcode) {
            const QString admission = textcodec::fromText(candidate.values[kAdmissionNumber]);
            const auto code = admissionbarcode::encode(barcodePage, candidate.record, admission);
            // A code too wide for its box costs only the barcode: the ticket is printed and a
            // warning names the record. When encode() gives nothing, the ticket also goes without
            // one.
            if (code && !code->fits(barcodeBox, kPageUnitsPerMm))
                admissionbarcode::warn(barcodePage, candidate.record, admission,
                                       QStringLiteral(u"准考证号太长，“打印日期”左边放不下它的条码"));
            else if (code) {
                printer.paintInPageUnits([&](QPainter& painter) {
                    code->draw(painter, barcodeBox, kPageUnitsPerMm, Qt::AlignLeft);
                });
                // Counts codes really drawn, so the summary can show fewer than the tickets
                // printed.
                ++barcoded;
            }
        }
        progress.advance(++pages);
        return true;
    });
    progress.finish();
    // The job is ended whether or not the loop went through, and before any return below, because
    // its outcome holds drawing errors that no single page reported.
    const PrintService::Outcome drawn = printer.endJob();
    // Asked before the other failures, as these messages tell the user which candidates to print
    // differently. Returning without target.finish() is what keeps the drawn pages from being
    // delivered.
    if (!intoFrame.isEmpty()) {
        for (const QString& said : intoFrame)
            console::say(QStringLiteral(u"错误：%1").arg(said));
        console::say(QStringLiteral(u"错误：什么也没有打印；这些考生的准考证请不加 --photos 打印"));
        return console::Failure;
    }
    // `read` covers a loop that stopped early, `drawn` a job that failed; only the job has a
    // reason to add to the message.
    if (!read || drawn.failed) {
        console::say(QStringLiteral(u"错误：准考证没能全部生成%1")
                         .arg(drawn.failed ? QStringLiteral(u"：") + textcodec::fromText(drawn.reason) : QString()));
        return console::Failure;
    }
    // The one place where the tickets leave the draft, reached only with every page drawn and no
    // line in a photo frame.
    if (!target.finish(QStringLiteral(u"准考证"), &error)) {
        console::say(QStringLiteral(u"错误：%1").arg(error));
        return console::Failure;
    }
    sayDamagedPhotos(request.registerPath, photos);
    QStringList counted;
    if (withPhotos)
        counted << QStringLiteral(u"%1 张有照片").arg(photographed);
    if (withBarcode)
        counted << QStringLiteral(u"%1 张有条码").arg(barcoded);
    // With both options, 3 photos and 2 codes give “（3 张有照片，2 张有条码）”; with neither, no brackets
    // are shown.
    const QString countedSaid = counted.isEmpty() ? QString() : u'（' + counted.join(u'，') + u'）';
    console::say(QStringLiteral(u"已打印 %1 张准考证%2%3").arg(pages).arg(countedSaid, target.describe()));
    return console::Success;
}
