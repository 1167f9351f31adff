/*
 * Mends PDFs that Qt itself has written and checks that nothing but the font details changes. One
 * run of initTestCase() writes the fixtures into a shared temporary folder and mends them; the
 * tests then compare each mended file with its original and put files of their own under other
 * names. The PDFs are looked into through outside programs (qpdf, the pdfto tools, pdffonts,
 * Ghostscript), whose failure shows as empty output or a file that is not there. The font programs
 * that qpdf takes out are parsed here, table by table.
 */
#include "printing/PdfFontMend.h"

#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// One line of the fixture page. The same table drives the drawing, the check that the families are
// installed and the search for text lost on the way through a print queue.
struct FixtureLine {
    const char16_t* family;
    bool bold;
    // 94 pixels are 94 / 600 * 72 = 11.28 points.
    int pixelSize;  // at 600 dpi
    const char16_t* text;
};

// Faces and texts like a ticket's. Each face holds Latin and CJK glyphs, which
// is what makes cairo split its font in two; the bold face has no bold font.
const FixtureLine kLines[] = {
    {u"WenQuanYi Zen Hei", true, 236, u"准 考 证 2026"},
    {u"AR PL UMing CN", false, 94, u"姓    名：林晓雯"},
    {u"AR PL UMing CN", false, 94, u"身份证号：310115199001015726"},
    {u"AR PL UMing CN", false, 94, u"考    点：澄湾区成人教师进修学校（芷兰北路420号）"},
    {u"AR PL UKai CN", false, 57, u"一、考生在考试前20分钟，凭本人准考证和身份证进入考场。"},
};

// Used both for drawing and for the family check in initTestCase(), so that the check resolves the
// very font that is drawn.
QFont fixtureFont(const FixtureLine& line)
{
    QFont font(QString::fromUtf16(line.family));
    font.setPixelSize(line.pixelSize);
    font.setWeight(line.bold ? QFont::Bold : QFont::Normal);
    // The tests take apart embedded FontFile2 programs, which come from outline fonts; a bitmap
    // match would give none.
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// The lines on `pages` pages: a batch of that many tickets in size.
bool writeFixture(const QString& path, int pages = 1)
{
    QPdfWriter writer(path);
    // Makes one painter unit 1/600 inch, the scale for which the pixel sizes and the coordinates
    // below are meant.
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Declared after the writer and so destroyed before it, on the early returns too: a painter
    // must not outlive its device.
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 0; page < pages; ++page) {
        // The writer starts with a page of its own, so newPage() is called from the second page
        // on; calling it for page 0 would leave a blank page in front.
        if (page > 0 && !writer.newPage())
            return false;
        int y = 300;
        for (const FixtureLine& line : kLines) {
            painter.setFont(fixtureFont(line));
            // The baseline moves down by twice the size before the line is drawn: the 236-pixel
            // line stands at 300 + 472 = 772, the next one at 772 + 188 = 960.
            y += line.pixelSize * 2;
            painter.drawText(200, y, QString::fromUtf16(line.text));
        }
    }
    return painter.end();
}

// Runs a program to its end and returns its standard output. A program that does not start, takes
// over 60 seconds, crashes or exits with a nonzero code gives an empty array, so callers see a
// failure by missing text or a missing file.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QString pdfText(const QString& pdf)
{
    // The dash as the output name makes pdftotext write to standard output, which is what run()
    // hands back.
    return QString::fromUtf8(run(u"pdftotext"_qs, {u"-enc"_qs, u"UTF-8"_qs, pdf, u"-"_qs}));
}

// Full-width colons and digits as their plain forms, and no white space: the
// layout of the lines is not what is compared.
QString folded(const QString& text)
{
    // Normalizing comes first: it also turns an ideographic space into a plain one, which \s then
    // matches. The line "姓    名：林晓雯" becomes "姓名:林晓雯".
    QString result = text.normalized(QString::NormalizationForm_KC);
    result.remove(QRegularExpression(u"\\s"_qs));
    return result;
}

// pdffonts' table without its object numbers, which a rewrite may change.
QStringList fontTable(const QString& pdf)
{
    QStringList rows = QString::fromUtf8(run(u"pdffonts"_qs, {pdf})).split(u'\n', Qt::SkipEmptyParts);
    // The object number and generation are the last two columns. A row ending in "yes yes yes
    // 12  0" keeps everything up to the last "yes".
    rows.replaceInStrings(QRegularExpression(u"\\s+\\d+\\s+\\d+$"_qs), QString());
    return rows;
}

// The decoded FontFile2 programs of the PDF, by the FontName of their descriptor.
QMap<QString, QByteArray> fontPrograms(const QString& pdf)
{
    // In version 2 of qpdf's JSON, the "qpdf" array holds a header and then the map of objects,
    // hence item 1. Stream data comes inline as base64, after the generalized decode level has
    // undone filters such as Flate. In a PDF with an update, qpdf shows the newest form of each
    // object, so the mended fonts are the ones found.
    const QJsonObject objects =
        QJsonDocument::fromJson(run(u"qpdf"_qs, {u"--json=2"_qs, u"--json-key=qpdf"_qs,
                                                 u"--json-stream-data=inline"_qs,
                                                 u"--decode-level=generalized"_qs, pdf}))
            .object()[u"qpdf"_qs]
            .toArray()
            .at(1)
            .toObject();
    QMap<QString, QByteArray> programs;
    for (const QJsonValue& object : objects) {
        const QJsonObject value = object[u"value"_qs].toObject();
        // Stream objects have a "stream" key instead of "value"; for them the object is empty and
        // the type test passes them by.
        if (value[u"/Type"_qs] != u"/FontDescriptor"_qs || !value.contains(u"/FontFile2"_qs))
            continue;
        // A descriptor refers to its font as "12 0 R"; with "obj:" in front, that is the key of
        // the stream in the same map.
        const QString file = u"obj:"_qs + value[u"/FontFile2"_qs].toString();
        programs.insert(value[u"/FontName"_qs].toString(),
                        QByteArray::fromBase64(objects[file][u"stream"_qs][u"data"_qs].toString().toLatin1()));
    }
    return programs;
}

// The checksum of the TrueType format: the sum of the big-endian 32-bit words, where unsigned
// overflow simply wraps.
quint32 checksum(QByteArrayView data)
{
    QByteArray padded(data.toByteArray());
    // A last word that is cut short counts as filled up with zeros: 10 bytes get 2 more. The outer
    // % 4 keeps 12 bytes from getting 4.
    padded.append((4 - padded.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + i);
    return sum;
}

// The tables of a TrueType font by tag, after checking its table directory as a
// font reader would: in bounds, sorted, 4-byte aligned, checksums right. The
// head table comes without its checkSumAdjustment, which sums the whole font.
QMap<QByteArray, QByteArray> sfntTables(const QByteArray& font, QString* fault)
{
    const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(font.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(font.constData() + at); };
    QMap<QByteArray, QByteArray> tables;
    // The readers above do not check bounds, so the plain size test must come before u16(4) reads
    // the number of tables. Ten tables need 12 + 160 = 172 bytes. An empty font, as a failed qpdf
    // run would give, stops here.
    if (font.size() < 12 || font.size() < 12 + 16 * qsizetype{u16(4)}) {
        *fault = u"no table directory"_qs;
        return {};
    }
    const quint16 count = u16(4);
    // The largest power of two not above the count. For 10 tables it is 8, which makes searchRange
    // 8 * 16 = 128 and rangeShift 160 - 128 = 32.
    quint16 power = 1;
    while (power * 2 <= count)
        power = static_cast<quint16>(power * 2);
    if (u16(6) != power * 16 || u16(10) != count * 16 - power * 16)
        *fault = u"searchRange or rangeShift is wrong"_qs;
    QByteArray previous;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype record = 12 + 16 * i;
        const QByteArray tag = font.mid(record, 4);
        const quint32 offset = u32(record + 8);
        const quint32 length = u32(record + 12);
        // The length is widened to 64 bits before the sum, so a huge length cannot wrap round and
        // seem to lie inside the font. Faults of bounds end the walk, as there is nothing to read;
        // the others are noted and the walk goes on, a later fault replacing an earlier one.
        if (offset % 4 != 0 || offset + qint64{length} > font.size()) {
            *fault = QString::fromLatin1(tag) + u" lies outside the font or off a 4-byte boundary"_qs;
            return {};
        }
        QByteArray data = font.mid(offset, length);
        // The format defines head's own checksum with this field, bytes 8 to 11, taken as zero.
        // Blanking it also lets the head tables of two fonts compare equal although the sums of
        // the whole fonts differ.
        if (tag == "head")
            data.replace(8, 4, QByteArray(4, '\0'));
        if (checksum(data) != u32(record + 4))
            *fault = QString::fromLatin1(tag) + u" has a wrong checksum"_qs;
        // An equal tag counts as a fault too, so no table can appear twice. The first tag is
        // compared with an empty array, which sorts before it.
        if (tag <= previous)
            *fault = u"the tables are not sorted"_qs;
        previous = tag;
        tables.insert(tag, data);
    }
    // checkSumAdjustment is chosen so that the whole font, with the field in place, sums to this
    // constant of the format; a table dropped without setting it anew would show here.
    if (tables.contains("head") && checksum(font) != 0xB1B0AFBA)
        *fault = u"head's checkSumAdjustment is wrong"_qs;
    return tables;
}

// Draws the first page in grey at 100 dpi. With -singlefile the output is the prefix plus ".png",
// without a page number; a failed run leaves no file and gives a null image.
QImage render(const QString& pdf, const QString& prefix)
{
    run(u"pdftoppm"_qs, {u"-r"_qs, u"100"_qs, u"-gray"_qs, u"-png"_qs, u"-singlefile"_qs, pdf, prefix});
    return QImage(prefix + u".png"_qs);
}

}  // namespace

// The files named by the members are made once in initTestCase() and read by the tests after it.
// QtTest runs none of the tests if initTestCase() fails, so they need not check for the files
// again.
class PdfFontMendTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // QFontInfo tells the family really used. A font that is not installed would be replaced
        // by another without a word, and the fixture would no longer be the mix of faces it is
        // meant to be.
        for (const FixtureLine& line : kLines)
            QCOMPARE(QFontInfo(fixtureFont(line)).family(), QString::fromUtf16(line.family));
        // Large enough to be mended by an update; the one-page one is small.
        QVERIFY(writeFixture(qtPdf, 400));
        // 256 << 10 is 262144 bytes; the shift binds tighter than the comparison. Should the 400
        // pages come out smaller one day, this says so before the tests that expect an update
        // fail.
        QVERIFY(QFileInfo(qtPdf).size() > 256 << 10);
        QString error;
        QVERIFY2(pdffontmend::mendPdfFile(qtPdf, mendedPdf, &error), qPrintable(error));
        QVERIFY(writeFixture(smallPdf));
        QVERIFY2(pdffontmend::mendPdfFile(smallPdf, smallMendedPdf, &error), qPrintable(error));
        // The same page with its objects in object streams and a
        // cross-reference stream, which Qt does not write.
        run(u"qpdf"_qs, {u"--object-streams=generate"_qs, qtPdf, streamedPdf});
        // The result of run() is not looked at above, so the file's existence tells whether qpdf
        // did its work.
        QVERIFY(QFileInfo::exists(streamedPdf));
        QVERIFY2(pdffontmend::mendPdfFile(streamedPdf, streamedMendedPdf, &error), qPrintable(error));
    }

    void eachFontLosesItsNameTableAndKeepsTheRest_data()
    {
        QTest::addColumn<QString>("mended");
        QTest::addColumn<QString>("original");
        QTest::newRow("cross-reference table") << mendedPdf << qtPdf;
        // Compared with Qt's file rather than with qpdf's copy of it: repacking the objects leaves
        // the decoded font programs as they were.
        QTest::newRow("cross-reference stream") << streamedMendedPdf << qtPdf;
        QTest::newRow("small, written anew") << smallMendedPdf << smallPdf;
    }
    void eachFontLosesItsNameTableAndKeepsTheRest()
    {
        QFETCH(QString, mended);
        QFETCH(QString, original);
        const QMap<QString, QByteArray> before = fontPrograms(original);
        const QMap<QString, QByteArray> after = fontPrograms(mended);
        // The five lines use three families, and the bold one has no bold font of its own, so
        // three programs are embedded.
        QCOMPARE(before.size(), 3);
        QCOMPARE(after.keys(), before.keys());
        for (const QString& font : before.keys()) {
            QString qtFault;
            // Faults in Qt's own font are gathered but not judged; it is the mended font that has
            // to pass.
            QMap<QByteArray, QByteArray> tables = sfntTables(before[font], &qtFault);
            // Does two things: it shows that Qt wrote a name table, without which the test would
            // prove nothing, and takes it out of what the mended font is expected to hold.
            QVERIFY2(tables.remove("name") == 1, qPrintable(font + u": Qt wrote no name table"_qs));
            QString fault;
            const QMap<QByteArray, QByteArray> without = sfntTables(after[font], &fault);
            QVERIFY2(fault.isEmpty(), qPrintable(font + u": "_qs + fault));
            QCOMPARE(without.keys(), tables.keys());
            for (const QByteArray& tag : tables.keys())
                QVERIFY2(without[tag] == tables[tag], qPrintable(font + u": "_qs + QString::fromLatin1(tag)));
        }
    }

    void theTextTheFontsAndThePageStayTheSame()
    {
        QCOMPARE(pdfText(mendedPdf), pdfText(qtPdf));
        QCOMPARE(fontTable(mendedPdf), fontTable(qtPdf));
        const QImage before = render(qtPdf, folder.filePath(u"before"_qs));
        // Two failed renderings would be equal null images, so the first must be a real one.
        QVERIFY(!before.isNull());
        QCOMPARE(render(mendedPdf, folder.filePath(u"after"_qs)), before);
    }

    // A ticket's PDF holds each font once, without the table, so it comes
    // out smaller than Qt's.
    void aSmallPdfIsWrittenAnewAndSmaller()
    {
        QVERIFY(QFileInfo(smallMendedPdf).size() < QFileInfo(smallPdf).size());
        QCOMPARE(pdfText(smallMendedPdf), pdfText(smallPdf));
        QCOMPARE(render(smallMendedPdf, folder.filePath(u"small-after"_qs)),
                 render(smallPdf, folder.filePath(u"small-before"_qs)));
    }

    // Qt's PDF is kept byte for byte, and the new fonts and text layers follow
    // it as an update that a strict reader takes.
    void theMendIsAnUpdateAfterQtsOwnBytes()
    {
        QFile qt(qtPdf);
        QFile mended(mendedPdf);
        QVERIFY(qt.open(QIODevice::ReadOnly) && mended.open(QIODevice::ReadOnly));
        const QByteArray original = qt.readAll();
        const QByteArray whole = mended.readAll();
        QVERIFY(whole.size() > original.size());
        QVERIFY(whole.startsWith(original));
        const QByteArray update = whole.mid(original.size());
        // As many streams as the fixture has fonts. Page contents copied along into the update
        // would raise the count.
        QCOMPARE(update.count("endstream"), 3);
        // Qt's file ends with startxref, the offset of its cross-reference table and %%EOF. The
        // update's trailer must point back to that offset through /Prev, or a reader would not
        // find the objects that were not replaced.
        const QRegularExpressionMatch table =
            QRegularExpression(u"startxref\\s+(\\d+)\\s+%%EOF\\s*$"_qs).match(QString::fromLatin1(original.right(64)));
        QVERIFY(table.hasMatch());
        // The blank after the number keeps an offset of 1234 from matching 12345.
        QVERIFY2(update.contains("/Prev " + table.captured(1).toLatin1() + ' '),
                 update.constData() + update.indexOf("trailer"));
        // qpdf exits with a nonzero code for mere warnings too, and run() then returns nothing, so
        // a warning also fails here.
        QVERIFY(run(u"qpdf"_qs, {u"--check"_qs, mendedPdf}).contains("No syntax or stream encoding errors"));
    }

    // What a CUPS queue printing to PDF does with pdftocairo as its renderer:
    // cairo makes PostScript of the page, Ghostscript a PDF of that.
    void everyLineKeepsItsTextThroughCairoAndGhostscript()
    {
        const QString postscript = folder.filePath(u"queue.ps"_qs);
        const QString printed = folder.filePath(u"queue.pdf"_qs);
        run(u"pdftocairo"_qs, {u"-ps"_qs, mendedPdf, postscript});
        run(u"gs"_qs, {u"-q"_qs, u"-dSAFER"_qs, u"-dBATCH"_qs, u"-dNOPAUSE"_qs, u"-sDEVICE=pdfwrite"_qs,
                       u"-sOutputFile="_qs + printed, postscript});
        const QString text = folded(pdfText(printed));
        // Tells a conversion that failed or lost everything apart from a single lost line.
        QVERIFY2(!text.isEmpty(), "the queue's PDF has no text at all");
        for (const FixtureLine& line : kLines)
            QVERIFY2(text.contains(folded(QString::fromUtf16(line.text))),
                     qPrintable(u"lost: "_qs + QString::fromUtf16(line.text) + u"\nin: "_qs + text));
    }

    void theMendedFileIsPrivateAndMendsAgainInPlace()
    {
        const QFileInfo mended(mendedPdf);
        // ReadUser and WriteUser speak of whoever runs the test and are reported beside the
        // owner's bits; with them masked out, what is left must be mode 0600.
        QCOMPARE(mended.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        const QString again = folder.filePath(u"again.pdf"_qs);
        QVERIFY(QFile::copy(mendedPdf, again));
        QString error;
        // Source and target are one path here, so the file must come through being read and
        // replaced in the same call.
        QVERIFY2(pdffontmend::mendPdfFile(again, again, &error), qPrintable(error));
        QCOMPARE(fontPrograms(again), fontPrograms(mendedPdf));
        // Nothing is left to mend, so nothing is added.
        QFile first(mendedPdf);
        QFile second(again);
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), first.readAll());
    }

    // Noto CJK draws 身 and the Kangxi radical ⾝ with one glyph, and Qt names
    // the radical in the text layer: the mended PDF reads as it was written.
    void radicalsInTheTextLayerBecomeTheirIdeographs()
    {
        const QString written = u"身份证号码 应到 25 人 生"_qs;
        const QString pdf = folder.filePath(u"noto.pdf"_qs);
        {
            // Painter and writer end with this block, the painter first, which completes the file
            // before pdftotext reads it.
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            QPainter painter(&writer);
            QFont font(u"Noto Sans CJK SC"_qs);
            font.setBold(true);
            font.setPixelSize(200);
            painter.setFont(font);
            painter.drawText(QPointF(200, 400), written);
        }
        // simplified() drops the line and page ends that pdftotext appends; the single spaces
        // between the words stay.
        const QString asWritten = pdfText(pdf).simplified();
        QVERIFY2(asWritten != written, "Qt wrote the text layer right by itself: nothing left to check");
        const QString mended = folder.filePath(u"noto-mended.pdf"_qs);
        QString error;
        QVERIFY2(pdffontmend::mendPdfFile(pdf, mended, &error), qPrintable(error));
        QCOMPARE(pdfText(mended).simplified(), written);
    }

    void aFileThatIsNoWholePdfIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // What the user reads, in the words of the rest of the program.
        QTest::addColumn<QString>("said");
        QFile qt(qtPdf);
        QVERIFY(qt.open(QIODevice::ReadOnly));
        // Half of the file lacks the end, where the cross-reference table and the trailer stand.
        const QByteArray whole = qt.readAll();
        QTest::newRow("missing") << QByteArray() << false << u"读取 %1 失败："_qs;
        QTest::newRow("empty") << QByteArray() << true << u"%1 是空的，不是 PDF"_qs;
        QTest::newRow("not a PDF") << QByteArray("姓名,身份证号\n") << true << u"无法处理 %1 中的字体："_qs;
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << true << u"无法处理 %1 中的字体："_qs;
    }
    void aFileThatIsNoWholePdfIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(QString, said);
        const QString in = folder.filePath(u"bad.pdf"_qs);
        const QString out = folder.filePath(u"bad-mended.pdf"_qs);
        // All rows use the same names, so the input of the row before must go, or "missing" would
        // find a file.
        QFile::remove(in);
        if (exists) {
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // An earlier output stands in the target's place; a refusal must leave its bytes alone.
        QFile earlier(out);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();

        QString error;
        QVERIFY(!pdffontmend::mendPdfFile(in, out, &error));
        // Just the beginning is compared, because the reason that may follow the colon is not in
        // our words.
        QVERIFY2(error.startsWith(said.arg(in)), qPrintable(error));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    }

    void aFolderThatIsNotThereIsRefused()
    {
        // The source is a good PDF, so the refusal can only be about the target's folder.
        const QString out = folder.filePath(u"missing/ticket.pdf"_qs);
        QString error;
        QVERIFY(!pdffontmend::mendPdfFile(qtPdf, out, &error));
        QVERIFY2(error.startsWith(u"无法写入 %1："_qs.arg(out)), qPrintable(error));
    }

private:
    // Must stay the first member: the paths below are built from it, and members are initialized
    // in the order of their declaration. It takes the files with it when the test object goes.
    QTemporaryDir folder;
    const QString qtPdf = folder.filePath(u"qt.pdf"_qs);
    const QString mendedPdf = folder.filePath(u"mended.pdf"_qs);
    const QString streamedPdf = folder.filePath(u"streamed.pdf"_qs);
    const QString streamedMendedPdf = folder.filePath(u"streamed-mended.pdf"_qs);
    const QString smallPdf = folder.filePath(u"small.pdf"_qs);
    const QString smallMendedPdf = folder.filePath(u"small-mended.pdf"_qs);
};

QTEST_MAIN(PdfFontMendTest)
#include "test_pdf_font_mend.moc"
