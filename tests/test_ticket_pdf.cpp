#include "app/QtPrintService.h"
#include "register/SeedCandidates.h"
#include "support/TicketText.h"
#include "support/ToolFixture.h"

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

}  // namespace

// The tool with its real print service writing to a PDF in its folder, and a
// fixed clock, so the printed date is known whatever the time.
struct PdfTool {
    PdfTool() : tool(printer, clock)
    {
        printer.setPdfOutput(pdf);
        tool.start();
    }
    QLineEdit* edit(Control control)
    {
        return qobject_cast<QLineEdit*>(tool.window().services().widget(control));
    }
    void click(Control control)
    {
        qobject_cast<QPushButton*>(tool.window().services().widget(control))->click();
    }
    // Looks up record 41, types over its exam time and remarks, and prints.
    void printRecord41(const QString& name = {})
    {
        edit(Control::SearchBox)->setText(QString::fromLatin1(seedCandidates().back().idNumber));
        click(Control::SearchButton);
        edit(Control::ExamTimeBox)->setText(kTypedExamTime);
        edit(Control::RemarksBox)->setText(u"备注不印"_qs);
        if (!name.isEmpty())
            edit(Control::NameBox)->setText(name);
        click(Control::PrintButton);
    }

    static inline const QString kTypedExamTime = u"20260105 09:00-11:00"_qs;

    WorkFolder folder;
    const QString pdf = folder.file(u"ticket.pdf"_qs);
    QtPrintService printer;
    FixedClock clock;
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
        const QString info = run(u"pdfinfo"_qs, {pdf});
        QVERIFY2(info.contains(QRegularExpression(u"Pages:\\s+1\\n"_qs)), qPrintable(info));
        QVERIFY2(info.contains(u"(A4)"_qs), qPrintable(info));

        const QString text = foldedPdfText(run(u"pdftotext"_qs, {pdf, u"-"_qs}));
        const SeedCandidate& last = seedCandidates().back();
        const ExpectedCandidate candidate{QString::fromUtf16(last.name), QString::fromLatin1(last.idNumber),
                                          QString::fromLatin1(last.admissionNumber),
                                          PdfTool::kTypedExamTime, u"02"_qs, u"16"_qs};
        // Every line, in the order of the page, printed on the fixed clock's date.
        const QString missing = missingTicketLine(text, candidate, u"2026-8-5"_qs);
        QVERIFY2(missing.isEmpty(), qPrintable(u"missing: "_qs + missing + u"\nin: "_qs + text));
        QVERIFY(!text.contains(u"备注不印"_qs));
        // Read as written, not through NFKC: a radical where the ticket has an
        // ideograph (⽣ for 生) would copy out of the PDF wrong.
        const QString raw = run(u"pdftotext"_qs, {pdf, u"-"_qs});
        QVERIFY2(!raw.contains(QRegularExpression(u"[\\x{2E80}-\\x{2FDF}]"_qs)), qPrintable(raw));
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
        const double margin = PdfPrintService::kMarginMm * kPointsPerMm;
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

    // The faces the ticket asks for are the ones in the PDF, and a character
    // they lack still prints, through a fallback face.
    void printsInItsFaces_data()
    {
        QTest::addColumn<QString>("name");  // typed over the looked-up one when set
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("nameLine");
        QTest::newRow("the ticket's faces")
            << QString() << QStringList{u"NotoSansCJKsc-Bold"_qs, u"UMingCN"_qs, u"UKaiCN"_qs}
            << QStringList{u"DejaVu"_qs}
            << u"姓名："_qs + QString::fromUtf16(seedCandidates().back().name);
        // 𠮷 is only in Noto CJK here; pdftotext may not read it back.
        QTest::newRow("a character the faces lack") << u"刘\U00020BB7"_qs
                                                    << QStringList{u"UMingCN"_qs, u"NotoSerifCJK"_qs}
                                                    << QStringList{u"DejaVu"_qs} << u"姓名：刘"_qs;
    }
    void printsInItsFaces()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QString, nameLine);
        PdfTool tool;
        tool.printRecord41(name);
        const QString fonts = run(u"pdffonts"_qs, {tool.pdf});
        for (const QString& face : present)
            QVERIFY2(fonts.contains(face), qPrintable(face + u" missing in:\n"_qs + fonts));
        for (const QString& face : absent)
            QVERIFY2(!fonts.contains(face), qPrintable(face + u" found in:\n"_qs + fonts));
        const QString text = foldedPdfText(run(u"pdftotext"_qs, {tool.pdf, u"-"_qs}));
        QVERIFY2(text.contains(foldedPdfText(nameLine)), qPrintable(text));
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
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialogClass = QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
                cancel.stop();
            }
        });
        cancel.start(20);
        MessageBoxAnswerer boxes;
        qobject_cast<QPushButton*>(tool.window().services().widget(Control::PrintButton))->click();
        QVERIFY2(dialogClass.contains(u"PrintDialog"_qs), qPrintable(dialogClass));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{kRegisterFile});
        // A cancelled dialog is not a failed print: nothing is said.
        QCOMPARE(boxes.seen.count, 0);
        QVERIFY(tool.window().services().widget(Control::PrintButton)->isEnabled());
    }
};

QTEST_MAIN(TicketPdfTest)
#include "test_ticket_pdf.moc"
