/*
 * Prints a desk card for each selected seat, room by room, as a PDF or a print job. The sheet
 * layout is settled first from the options, then the shared room printing selects the candidates
 * and supplies the draft the PDF is written to. Each seat's record is read, turned into a card
 * with optional photo and barcode, and added to the page. One failure text runs through the whole
 * drawing: while it is empty the work goes on, the first reason set is the one kept, and the
 * shared finish receives it together with the summary.
 */
#include "cli/AdmissionBarcode.h"
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "venue/DocumentPhotos.h"
#include "venue/MaskedId.h"
#include "cli/RoomPrint.h"
#include "platform/TextCodec.h"
#include "printing/DeskCards.h"
#include "register/CandidateRegister.h"

#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>

namespace {

// The third value marks an option that takes an argument; the fourth, set for printer alone, lets
// that argument be left out, as the help allows.
constexpr OptionSpec kOptions[] = {
    {u"output", u'o', true},     {u"printer", 0, true, true}, {u"ids", 0, true},
    {u"room", 0, true},          {u"part", 0, true},          {u"skip-missing", 0, false},
    {u"layout", 0, true},        {u"margins", 0, true},       {u"cut-marks", 0, false},
    {u"no-photos", 0, false},    {u"barcode", 0, false},      {u"help", u'h', false},
};

// The preset names, sizes and default layout are written out by hand here, so a change to the
// presets or to the default in runDesks must be repeated in this text.
constexpr const char16_t* kHelp =
    u"用法：admission-register desks [名册] (-o 文件.pdf | --printer [打印机])\n"
    u"                                [--ids 文件 | 身份证号…] [--room 考场] [--part K/N] [--skip-missing]\n"
    u"                                [--layout 2x4|3x7|列x行] [--margins 上,右,下,左] [--cut-marks] [--no-photos]\n"
    u"                                [--barcode]\n"
    u"\n"
    u"为每个座位打印一张桌贴（默认名册 ./例子.edb）：座位号（大字）、姓名、准考证号、\n"
    u"遮住出生日期的身份证号码（310115********5726），名册中有照片时还有照片。\n"
    u"几张桌贴排在一页 A4 上，和常见的 A4 标签纸一致；每个考场从新的一页开始，\n"
    u"考场按顺序，考场内按座位号。\n"
    u"\n"
    u"  -o 文件.pdf          写成一个 PDF（只有本人可读），写完整后才出现在这个名字下\n"
    u"  --printer [打印机]   送往打印机（CUPS 队列名；不写名字时用默认打印机），一份作业\n"
    u"  --ids 文件           只打印这些身份证号（每行一个）的考生；也可以直接写在名册后面\n"
    u"  --room 考场          只打印这个考场，例如 --room 01；--room ?? 是读不出考场的考生\n"
    u"  --part K/N           把考场按顺序分成 N 份，只打印第 K 份（各份 PDF 可按顺序合并）；\n"
    u"                       N 不能多于考场数\n"
    u"  --skip-missing       跳过名册中没有的身份证号（默认一个都不打印）\n"
    u"  --layout 版式        2x4：每页 2 列 4 行，每张 105 × 74.25 毫米（默认）；\n"
    u"                       3x7：每页 3 列 7 行，每张 70 × 42.3 毫米；都没有页边距；\n"
    u"                       或 列x行，如 2x5，配合 --margins 用于别的标签纸\n"
    u"  --margins 上,右,下,左  标签纸四周的页边距（毫米），如 --margins 10,5,10,5；只给一个数时四边相同\n"
    u"  --cut-marks          沿每张桌贴的边画裁切线，用普通纸打印后裁开\n"
    u"  --no-photos          名册中有照片也不印\n"
    u"  --barcode            在桌贴下部印上准考证号的条码（Code 128），条码下面是准考证号；\n"
    u"                       桌贴放不下时（如 3x7 有照片的桌贴）这一张不印条码并给出警告\n"
    u"必须给 -o 或 --printer 中的一个。\n";

// Presets are compared first, so "2x4" brings the preset's own sheet. Otherwise "2x5" gives 2
// columns and 5 rows on a default sheet.
std::optional<deskcards::Sheet> sheetNamed(const QString& layout)
{
    for (const deskcards::Preset& preset : deskcards::presets())
        if (layout == QStringView(preset.name))
            return preset.sheet;
    // Each count runs from 1 to 99 with no leading zero, so "0x5", "02x5" and "100x2" are refused
    // and no sheet has zero columns or rows.
    static const QRegularExpression grid(QStringLiteral("^([1-9][0-9]?)[xX×]([1-9][0-9]?)$"));
    const QRegularExpressionMatch match = grid.match(layout);
    if (!match.hasMatch())
        return std::nullopt;
    deskcards::Sheet sheet;
    sheet.columns = match.captured(1).toInt();
    sheet.rows = match.captured(2).toInt();
    return sheet;
}

// Takes one number for all sides or exactly four: "10" is valid and "10,5" is not. An empty part,
// as in "10,,10,5", fails the number conversion and refuses the whole text.
std::optional<QMarginsF> marginsFrom(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 1 && parts.size() != 4)
        return std::nullopt;
    double millimetres[4];
    for (qsizetype i = 0; i < 4; ++i) {
        bool ok = false;
        millimetres[i] = parts[parts.size() == 1 ? 0 : i].trimmed().toDouble(&ok);
        // "nan" and "inf" read as numbers, and no comparison refuses a NaN:
        // such a margin would lay every card out of the page.
        if (!ok || !std::isfinite(millimetres[i]) || millimetres[i] < 0 || millimetres[i] > 100)
            return std::nullopt;
    }
    // Given as top, right, bottom, left.
    return QMarginsF(millimetres[3], millimetres[0], millimetres[1], millimetres[2]);
}

// Why a card's barcode does not go on it, as its warning says; nothing when it does.
std::optional<QString> barcodeRefusal(deskcards::BarcodeFit fit, const deskcards::Sheet& sheet, bool photo)
{
    switch (fit) {
    case deskcards::BarcodeFit::Fits:
        return std::nullopt;
    case deskcards::BarcodeFit::TooLong:
        return QStringLiteral(u"准考证号太长，桌贴上放不下它的条码");
    case deskcards::BarcodeFit::CardTooSmall:
        // Leaves the switch for the message below, which gives the card's size and blames the
        // photo only when the card has one.
        break;
    }
    return QStringLiteral(u"桌贴只有 %1 × %2 毫米，%3放不下条码")
        .arg(sheet.cardWidthMm(), 0, 'f', 1)
        .arg(sheet.cardHeightMm(), 0, 'f', 1)
        .arg(photo ? QStringLiteral(u"印了照片就") : QString());
}

}  // namespace

int runDesks(const QStringList& arguments)
{
    const QString command = QStringLiteral("desks");
    Arguments parsed;
    if (const auto done = parseSubcommand(command, arguments, kOptions, kHelp, parsed))
        return *done;
    const QString layout = parsed.has(QStringLiteral("layout")) ? parsed.value(QStringLiteral("layout"))
                                                                 : QStringLiteral("2x4");
    std::optional<deskcards::Sheet> sheet = sheetNamed(layout);
    if (!sheet)
        return console::usageError(command, QStringLiteral(u"--layout 应为 2x4、3x7 或 列x行（如 2x5）：%1").arg(layout));
    if (parsed.has(QStringLiteral("margins"))) {
        const auto margins = marginsFrom(parsed.value(QStringLiteral("margins")));
        if (!margins)
            return console::usageError(command, QStringLiteral(u"--margins 应为 0 到 100 的毫米数：上,右,下,左 四个"
                                                              u"（如 10,5,10,5）或一个四边相同的数：%1")
                                                    .arg(parsed.value(QStringLiteral("margins"))));
        sheet->marginsMm = *margins;
    }
    // Checked after the margins are in place, because the card size depends on them as well as on
    // the columns and rows. A layout that is too fine ends here as a usage error, before any
    // candidate is selected.
    if (sheet->cardWidthMm() < deskcards::kSmallestCardWidthMm ||
        sheet->cardHeightMm() < deskcards::kSmallestCardHeightMm)
        return console::usageError(command, QStringLiteral(u"这样每张桌贴只有 %1 × %2 毫米，至少要 %3 × %4 毫米")
                                                .arg(sheet->cardWidthMm(), 0, 'f', 1)
                                                .arg(sheet->cardHeightMm(), 0, 'f', 1)
                                                .arg(deskcards::kSmallestCardWidthMm)
                                                .arg(deskcards::kSmallestCardHeightMm));
    RoomPrint print;
    // A value means the run is over and is its exit code. Past this point the rooms, the candidate
    // count and the draft can be used.
    if (const auto done = print.prepare(command, parsed))
        return *done;

    DocumentPhotos photos;
    const bool withPhotos = !parsed.has(QStringLiteral("no-photos"));
    QString failure;
    // Opening fails the command only when photos are wanted; with --no-photos the register's
    // images are never asked for.
    if (withPhotos && !photos.open(print.registerPath(), &failure)) {
        console::say(QStringLiteral(u"错误：%1").arg(failure));
        return console::Failure;
    }
    // A candidate selected twice gets two cards from one image in the PDF.
    if (withPhotos && photos.any())
        photos.keepForRepeats(rooms::idNumbersSeatedTwice(print.selection(), print.rooms()));

    const bool withBarcode = parsed.has(QStringLiteral("barcode"));
    const admissionbarcode::Page barcodePage{print.registerPath(), QStringLiteral(u"桌贴")};
    int pages = 0;
    long long withPhoto = 0;
    long long barcoded = 0;
    {
        QPdfWriter writer(&print.draft());
        writer.setTitle(QStringLiteral(u"桌贴"));
        writer.setCreator(QStringLiteral("admission-register"));
        deskcards::CardWriter cards(writer, *sheet, parsed.has(QStringLiteral("cut-marks")));
        console::Progress progress(QStringLiteral(u"桌贴"), print.candidates());
        long long done = 0;
        if (!cards.begin())
            failure = QStringLiteral(u"无法写入 PDF 文件");
        for (const rooms::Room& room : print.rooms()) {
            // A break inside the seat loop leaves only that room, so the failure is tested again
            // here; this also skips all rooms when begin() failed.
            if (!failure.isEmpty())
                break;
            cards.beginRoom();
            for (const rooms::Seat& seat : room.seats) {
                const auto values = print.record(seat);
                if (!values) {
                    failure = QStringLiteral(u"名册没能读完");
                    break;
                }
                // The values are given by position and must follow the order of Card's members.
                // The card gets the ID number only in masked form, while the photo is looked up by
                // the full number as the register stores it.
                deskcards::Card card{rooms::shownRoom(room.number),
                                     textcodec::fromText(seat.seat),
                                     fieldText(*values, CandidateField::Name),
                                     fieldText(*values, CandidateField::AdmissionNumber),
                                     maskedIdNumber(fieldText(*values, CandidateField::IdNumber)),
                                     withPhotos ? photos.photoFor((*values)[static_cast<size_t>(CandidateField::IdNumber)])
                                                : nullptr};
                withPhoto += card.photo ? 1 : 0;
                // Declared outside the branches below because the card points into it, and it must
                // still exist when addCard() draws.
                std::optional<barcode::Code128> code;
                if (withBarcode)
                    code = admissionbarcode::encode(barcodePage, seat.record, card.admissionNumber);
                if (code) {
                    // The barcode is attached before its fit is asked, and taken off again if it
                    // does not fit. The card is then printed without it after a warning, so one
                    // long admission number does not stop the run.
                    card.barcode = &*code;
                    if (const auto refusal = barcodeRefusal(cards.barcodeFit(card), *sheet, card.photo != nullptr)) {
                        admissionbarcode::warn(barcodePage, seat.record, card.admissionNumber, *refusal);
                        card.barcode = nullptr;
                    }
                    // Counts the barcodes left on their cards, not those encoded, so the summary
                    // agrees with the warnings.
                    barcoded += card.barcode ? 1 : 0;
                }
                if (!cards.addCard(card)) {
                    failure = QStringLiteral(u"PDF 没能开始新的一页");
                    break;
                }
                progress.advance(++done);
            }
        }
        pages = cards.pages();
        // end() is called after a failure too, but its own failure is recorded only when there is
        // no earlier reason to hide.
        if (!cards.end() && failure.isEmpty())
            failure = QStringLiteral(u"PDF 没能写完");
    }
    // Damaged photos are reported only for a run whose drawing succeeded; otherwise the failure
    // stands alone.
    if (failure.isEmpty())
        sayDamagedPhotos(print.registerPath(), photos);
    // The photo count is left out when the register has no photos, while a requested barcode count
    // is given even when it is 0.
    QString photosSaid = withPhotos && photos.any() ? QStringLiteral(u"，%1 张有照片").arg(withPhoto) : QString();
    if (withBarcode)
        photosSaid += QStringLiteral(u"，%1 张有条码").arg(barcoded);
    // Called on failure as well, with the reason in its second argument, so the exit code comes
    // from one place.
    return print.finish(QStringLiteral(u"桌贴"), failure,
                        QStringLiteral(u"已生成桌贴（%1 个考场，%2 页，%3 张%4）")
                            .arg(print.rooms().size())
                            .arg(pages)
                            .arg(print.candidates())
                            .arg(photosSaid));
}
