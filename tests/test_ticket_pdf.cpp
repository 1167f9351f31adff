#include "platform/QtPrintService.h"
#include "register/SeedCandidates.h"
#include "support/ToolFixture.h"

#include <QDate>
#include <QDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Box {
    double xMin, yMin, xMax, yMax;
    QString text;
};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The lines of the page as pdftotext finds them, with their boxes in points.
QList<Box> pdfLines(const QString& pdf)
{
    const QString xhtml = run(u"pdftotext"_qs, {u"-bbox-layout"_qs, pdf, u"-"_qs});
    QList<Box> lines;
    QXmlStreamReader xml(xhtml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto number = [&](const char16_t* name) {
            return xml.attributes().value(QString::fromUtf16(name)).toDouble();
        };
        if (xml.name() == u"line")
            lines.append({number(u"xMin"), number(u"yMin"), number(u"xMax"), number(u"yMax"), {}});
        else if (xml.name() == u"word" && !lines.isEmpty())
            lines.back().text += xml.readElementText();
    }
    return lines;
}

QString folded(const QString& text)
{
    QString result = text.normalized(QString::NormalizationForm_KC);
    result.remove(QRegularExpression(u"\\s"_qs));
    return result;
}

}  // namespace

// The tool with its real print service writing to a PDF in its folder.
struct PdfTool {
    PdfTool() : tool(printer, clock)
    {
        printer.setPdfOutput(pdf);
        tool.start();
    }
    QLineEdit* edit(const char16_t* name)
    {
        return tool.window().findChild<QLineEdit*>(QString::fromUtf16(name));
    }
    void click(const char16_t* name)
    {
        tool.window().findChild<QPushButton*>(QString::fromUtf16(name))->click();
    }
    // Looks up record 41, types over its exam time and remarks, and prints.
    void printRecord41(const QString& name = {})
    {
        edit(u"编辑框1")->setText(textcodec::fromText(seedCandidates().back().idNumber));
        click(u"按钮1");
        edit(u"编辑框_考试时间")->setText(u"20260105 09:00-11:00"_qs);
        edit(u"编辑框_其他事项")->setText(u"备注不印"_qs);
        if (!name.isEmpty())
            edit(u"编辑框_姓名")->setText(name);
        click(u"按钮_打印");
    }

    WorkFolder folder;
    const QString pdf = folder.file(u"ticket.pdf"_qs);
    QtPrintService printer;
    SystemClock clock;
    Application tool;
};

class TicketPdfTest : public QObject {
    Q_OBJECT
private slots:
    void theTicketReadsBackFromThePdf()
    {
        PdfTool tool;
        tool.printRecord41();
        const QString pdf = tool.pdf;
        QVERIFY(QFile::exists(pdf));
        if (qEnvironmentVariableIsSet("TICKET_PDF_COPY"))
            QFile::copy(pdf, qEnvironmentVariable("TICKET_PDF_COPY"));
        const SeedCandidate& last = seedCandidates().back();
        const QString info = run(u"pdfinfo"_qs, {pdf});
        QVERIFY2(info.contains(QRegularExpression(u"Pages:\\s+1\\n"_qs)), qPrintable(info));
        QVERIFY2(info.contains(u"(A4)"_qs), qPrintable(info));

        const QString text = folded(run(u"pdftotext"_qs, {pdf, u"-"_qs}));
        const QDate today = QDate::currentDate();
        const QStringList expected = {
            u"准考证"_qs,
            QString(83, u'='),
            u"打印日期：%1-%2-%3"_qs.arg(today.year()).arg(today.month()).arg(today.day()),
            u"姓名："_qs + textcodec::fromText(last.name),
            u"身份证号："_qs + textcodec::fromText(last.idNumber),
            u"准考证号："_qs + textcodec::fromText(last.admissionNumber),
            u"考试时间：2026010509:00-11:00"_qs,
            u"考点：澄湾区成人教师进修学校（芷兰北路420号）"_qs,
            u"附近交通：澄湾3路/澄湾5路/澄湾9路（芷兰北路翠屏二路)"_qs,
            u"考场号码：02"_qs,
            u"座位号码：16"_qs,
            u"考生须知"_qs,
            u"一、考生在考试前20分钟，凭本人准考证和身份证（两证必须同时具备）进入考场，对号入座，并将两证"_qs,
            u"放在桌面左上角。开始考试30分钟后，不得入场；考试开始60分钟后可交卷退场。"_qs,
            u"二、考生务必携带蓝色（黑色）字迹钢笔、圆珠笔或签字笔，橡皮参加考试。不得携带任何书籍、草稿纸、"_qs,
            u"计算器、电子记事本类和寻呼机、移动电话等通讯工具进入考场。"_qs,
            u"三、考卷发放后，应首先在考卷规定的位置上准确填写本人姓名、准考证号等有关信息，不得做其他标记。"_qs,
            u"四、考试开始铃响后方可答题。须按照考卷要求在指定的位置作答。可使用橡皮，但不得使用涂改液（带）。"_qs,
            u"五、考试结束铃响，应立即停止答卷，并将考卷反面向上放在桌面上，经监考人员清点允许后，方可离开。"_qs,
            u"六、考点无停车条件，请考生提前熟悉考点地址和赴考交通路线，按时参加考试。"_qs,
        };
        for (const QString& line : expected)
            QVERIFY2(text.contains(folded(line)), qPrintable(u"missing: "_qs + line + u"\nin: "_qs + text));
        QVERIFY(!text.contains(u"备注不印"_qs));
        QVERIFY(!text.contains(u"20150822"_qs));
    }

    // Inside the printable area (A4 less 20 mm all round), and no line on another.
    void everyLineFitsAndNoneOverlaps()
    {
        PdfTool tool;
        tool.printRecord41();
        const QList<Box> lines = pdfLines(tool.pdf);
        QVERIFY2(lines.size() >= 20, qPrintable(QString::number(lines.size())));
        constexpr double kPointsPerMm = 72.0 / 25.4;
        const double margin = QtPrintService::kMarginMm * kPointsPerMm;
        const QRectF printable(margin, margin, 210 * kPointsPerMm - 2 * margin,
                               297 * kPointsPerMm - 2 * margin);
        for (const Box& line : lines) {
            const QRectF box(QPointF(line.xMin, line.yMin), QPointF(line.xMax, line.yMax));
            QVERIFY2(printable.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box),
                     qPrintable(line.text + u" lies outside the printable area"_qs));
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                const QRectF a(QPointF(lines[i].xMin, lines[i].yMin), QPointF(lines[i].xMax, lines[i].yMax));
                const QRectF b(QPointF(lines[j].xMin, lines[j].yMin), QPointF(lines[j].xMax, lines[j].yMax));
                const QRectF both = a.intersected(b);
                QVERIFY2(both.width() < 0.5 || both.height() < 0.5,
                         qPrintable(lines[i].text + u" overlaps "_qs + lines[j].text));
            }
        }
    }

    void aCharacterTheTicketFacesLackPrintsThroughAFallback()
    {
        PdfTool tool;
        tool.printRecord41(u"刘\U00020BB7"_qs);  // 𠮷, only in Noto CJK here
        if (qEnvironmentVariableIsSet("TICKET_PDF_COPY"))
            QFile::copy(tool.pdf, qEnvironmentVariable("TICKET_PDF_COPY") + u".rare.pdf"_qs);
        const QString fonts = run(u"pdffonts"_qs, {tool.pdf});
        QVERIFY2(fonts.contains(u"UMingCN"_qs), qPrintable(fonts));
        QVERIFY2(fonts.contains(u"NotoSerifCJK"_qs), qPrintable(fonts));
        const QString text = folded(run(u"pdftotext"_qs, {tool.pdf, u"-"_qs}));
        QVERIFY2(text.contains(folded(u"姓名：刘"_qs)), qPrintable(text));
    }

    // Without a PDF target the click opens the standard print dialog, whether or
    // not a printer is installed; cancelling it prints nothing and keeps the window usable.
    void printingAsksForThePrinterAndCancelPrintsNothing()
    {
        WorkFolder folder;
        QtPrintService printer;
        FixedClock clock;
        Application tool(printer, clock);
        printer.setDialogParent(&tool.window());
        tool.start();
        QString dialogClass;
        QTimer::singleShot(0, [&] {
            auto* poll = new QTimer(&tool.window());
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    dialogClass = QString::fromLatin1(dialog->metaObject()->className());
                    dialog->reject();
                    poll->stop();
                }
            });
            poll->start(20);
        });
        tool.window().findChild<QPushButton*>(u"按钮_打印"_qs)->click();
        QVERIFY2(dialogClass.contains(u"PrintDialog"_qs), qPrintable(dialogClass));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{kRegisterFile});
        QVERIFY(tool.window().findChild<QPushButton*>(u"按钮_打印"_qs)->isEnabled());
    }

    void theTicketUsesItsChosenFaces()
    {
        PdfTool tool;
        tool.printRecord41();
        const QString fonts = run(u"pdffonts"_qs, {tool.pdf});
        for (const char16_t* face : {u"WenQuanYiZenHei", u"UMingCN", u"UKaiCN"})
            QVERIFY2(fonts.contains(QString::fromUtf16(face)), qPrintable(fonts));
        QVERIFY2(!fonts.contains(u"DejaVu"_qs), qPrintable(fonts));
    }
};

QTEST_MAIN(TicketPdfTest)
#include "test_ticket_pdf.moc"
