/*
 * Builds input files in a work folder, runs the register tool's import on them there, and judges
 * it by exit code, error output and what is left in the folder. Workbooks come from Python with
 * openpyxl, so initTestCase has to find it or nothing runs. An accepted import is checked through
 * the rows of the register; a refused one has to exit with 1, say why, and leave no register or
 * the folder just as it was. Notes on a successful import are looked for in the error output too.
 */
#include "support/HostileZip.h"
#include "support/PlainJpeg.h"
#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QFileInfo>

// Workbooks as spreadsheets and libraries really write them, and damaged
// ones, imported by the built admission-register: what it reads, what it
// refuses, and what it says.

namespace {

const QString kSheet = QStringLiteral(u"名单.xlsx");

// A workbook saved by openpyxl: `build` is Python that fills the workbook
// `wb`, whose first sheet `ws` it starts with.
void writeWorkbook(const QString& path, const QString& build)
{
    // The build text goes in as it stands, so its lines have to start in the first column unless
    // Python needs the indent. With -c, sys.argv[0] is "-c" itself and the path is sys.argv[1].
    const QString script = QStringLiteral("import openpyxl, sys\nwb = openpyxl.Workbook()\nws = wb.active\n") + build +
                           QStringLiteral("\nwb.save(sys.argv[1])\n");
    QCOMPARE(QProcess::execute(debianPython(), {QStringLiteral("-c"), script, path}), 0);
}

QByteArray jpegPhoto() { return plainJpeg(600, 800, QColor(140, 150, 160)); }

const QString kHeaderRow = QStringLiteral(u"['姓名', '身份证号码', '准考证号']");

}  // namespace

class TrickySheetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // execute returns a negative number when the program cannot start, so a missing Python
        // skips like a missing module. A skip in initTestCase skips all the tests of the class.
        if (QProcess::execute(debianPython(), {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) != 0)
            QSKIP("the workbooks are made with python3-openpyxl: install it");
    }

    // Every row works on the same two sheets: 2026年 at index 0 and 2027年 at index 1. The build
    // text then sets whether the first is hidden and, through wb.active, which one is open. Unless
    // a sheet is named, the open one is read, wherever it stands.
    void readsTheSheetShownOnOpening_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("sheet");     // --sheet, or none
        QTest::addColumn<QString>("imported");  // the candidate's name
        QTest::addColumn<QString>("said");

        QTest::newRow("last year's list hidden in front")
            << QStringLiteral("old.sheet_state = 'hidden'\nwb.active = 1") << QString() << QStringLiteral(u"今年考生")
            << QStringLiteral(u"读取工作表“2027年”\n");
        QTest::newRow("very hidden in front")
            << QStringLiteral("old.sheet_state = 'veryHidden'\nwb.active = 1") << QString()
            << QStringLiteral(u"今年考生") << QStringLiteral(u"读取工作表“2027年”\n");
        QTest::newRow("both visible, the second open") << QStringLiteral("wb.active = 1") << QString()
                                                       << QStringLiteral(u"今年考生") << QStringLiteral(u"读取工作表“2027年”\n");
        QTest::newRow("both visible, the first open") << QStringLiteral("wb.active = 0") << QString()
                                                      << QStringLiteral(u"去年考生") << QStringLiteral(u"读取工作表“2026年”\n");
        // The name overrides both the hidden state and the open sheet. In the other rows the line
        // break comes straight after the closing quote, so they fail if this note about a hidden
        // sheet is added to their message.
        QTest::newRow("the hidden one asked for by name")
            << QStringLiteral("old.sheet_state = 'hidden'\nwb.active = 1") << QStringLiteral(u"2026年")
            << QStringLiteral(u"去年考生") << QStringLiteral(u"读取工作表“2026年”（隐藏的工作表）\n");
    }
    void readsTheSheetShownOnOpening()
    {
        QFETCH(QString, build);
        QFETCH(QString, sheet);
        QFETCH(QString, imported);
        QFETCH(QString, said);
        WorkFolder folder;
        // arg fills only the literal it is called on; the build text is joined on afterwards, so a
        // percent sign in it stays untouched. The candidates' names differ, so the one in the
        // register tells which sheet was read.
        writeWorkbook(folder.file(kSheet),
                      QStringLiteral(u"def fill(sheet, name, id):\n"
                                     u"    sheet.append(%1)\n"
                                     u"    sheet.append([name, id, 'HPJX-01-01'])\n"
                                     u"old = ws\nold.title = '2026年'\nfill(old, '去年考生', '110105199405164657')\n"
                                     u"new = wb.create_sheet('2027年')\nfill(new, '今年考生', '510107197708041927')\n")
                              .arg(kHeaderRow) +
                          build);
        QStringList arguments{QStringLiteral("import"), kSheet};
        if (!sheet.isEmpty())
            arguments << QStringLiteral("--sheet") << sheet;
        const ToolRun run = runRegisterTool(arguments, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        const QStringList rows = registerRows(folder.file(kRegisterFile));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().section(u'|', 0, 0), imported);
    }

    // openpyxl stores a string that is an error code, such as #N/A, as an error cell, and one that
    // starts with = as a formula. It does not calculate, so such a formula is saved without a
    // result. The expected place is file, row and column: the headings are row 1, so an ID in the
    // second column of the next row is 2:B.
    void refusesFormulasWithoutAValue_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("said");

        QTest::newRow("an ID from a failed lookup")
            << QStringLiteral(u"['张伟', '#N/A', 'HPJX-01-01']")
            << QStringLiteral(u"名单.xlsx:2:B: 错误：身份证号码是公式的错误值 #N/A");
        QTest::newRow("an admission number divided by zero")
            << QStringLiteral(u"['张伟', '110105199405164657', '#DIV/0!']")
            << QStringLiteral(u"名单.xlsx:2:C: 错误：准考证号是公式的错误值 #DIV/0!");
        QTest::newRow("a name never calculated")
            << QStringLiteral(u"['=CONCATENATE(\"张\", \"伟\")', '110105199405164657', 'HPJX-01-01']")
            << QStringLiteral(u"名单.xlsx:2:A: 错误：姓名是一个从未计算过的公式");
        QTest::newRow("a lookup never calculated")
            << QStringLiteral(u"['张伟', '=VLOOKUP(A2, Sheet2!A:B, 2, FALSE)', 'HPJX-01-01']")
            << QStringLiteral(u"名单.xlsx:2:B: 错误：身份证号码是一个从未计算过的公式");
    }
    void refusesFormulasWithoutAValue()
    {
        QFETCH(QString, row);
        QFETCH(QString, said);
        WorkFolder folder;
        writeWorkbook(folder.file(kSheet), QStringLiteral("ws.append(%1)\nws.append(%2)").arg(kHeaderRow, row));
        const ToolRun run = runRegisterTool({QStringLiteral("import"), kSheet}, folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        // Saving once in a spreadsheet program would store the missing result, so this advice is
        // expected for a formula never calculated; for an error value the test does not ask for
        // it.
        if (said.contains(QStringLiteral(u"从未计算过")))
            QVERIFY2(run.err.contains(QStringLiteral(u"保存一次后再导入")), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral(u"无效")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral(u"没有写入名册")), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(folder.file(kRegisterFile)));
    }

    // Each part of the workbook with its checksum changed: its bytes
    // inflate, to something else than was stored.
    void refusesAWorkbookWithAWrongChecksum_data()
    {
        QTest::addColumn<QString>("member");
        QTest::newRow("the sheet") << QStringLiteral("xl/worksheets/sheet1.xml");
        QTest::newRow("the styles") << QStringLiteral("xl/styles.xml");
        QTest::newRow("the workbook") << QStringLiteral("xl/workbook.xml");
    }
    void refusesAWorkbookWithAWrongChecksum()
    {
        QFETCH(QString, member);
        WorkFolder folder;
        writeWorkbook(folder.file(QStringLiteral("whole.xlsx")),
                      QStringLiteral("ws.append(%1)\nws.append(['张伟', '110105199405164657', 'HPJX-01-01'])").arg(kHeaderRow));
        // The sound whole.xlsx is the source, and the damaged copy gets the name the tool imports.
        // The snapshot comes after both, so it holds the inputs and a later difference comes from
        // the import.
        runHostileZip({QStringLiteral("bad-crc"), folder.file(QStringLiteral("whole.xlsx")), member, folder.file(kSheet)});
        const QStringList before = folderSnapshot(folder.path());
        const ToolRun run = runRegisterTool({QStringLiteral("import"), kSheet}, folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(member + QStringLiteral(u"：校验和（CRC）不符")), qPrintable(run.err));
        QCOMPARE(folderSnapshot(folder.path()), before);
    }

    // One damaged photo has to stop the whole import, even though the list and its only candidate
    // are good: no register is written and the folder stays as it was.
    void refusesAPhotoWithAWrongChecksum()
    {
        WorkFolder folder;
        writeFile(folder.file(QStringLiteral(u"名单.csv")),
                  QStringLiteral(u"姓名,身份证号码,准考证号\n张伟,110105199405164657,HPJX-01-01\n").toUtf8());
        writeFile(folder.file(QStringLiteral("110105199405164657.jpg")), jpegPhoto());
        QCOMPARE(QProcess::execute(debianPython(), {QStringLiteral("-c"),
                                              QStringLiteral("import sys, zipfile\n"
                                                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                             "    z.write(sys.argv[2], '一班/110105199405164657.jpg')\n"),
                                              folder.file(QStringLiteral("whole.zip")),
                                              folder.file(QStringLiteral("110105199405164657.jpg"))}),
                 0);
        runHostileZip({QStringLiteral("bad-crc"), folder.file(QStringLiteral("whole.zip")),
                    QStringLiteral(u"一班/110105199405164657.jpg"), folder.file(QStringLiteral("photos.zip"))});
        const QStringList before = folderSnapshot(folder.path());
        const ToolRun run = runRegisterTool(
            {QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("--photos"), QStringLiteral("photos.zip")},
            folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral(u"photos.zip:一班/110105199405164657.jpg: 错误：zip 中的这个文件校验和（CRC）不符")),
                 qPrintable(run.err));
        QCOMPARE(folderSnapshot(folder.path()), before);
    }

    // Each message gives column letter and heading, then the field they share, so 身份证号 and 身份证号码
    // clash though the headings differ. Equal values do not excuse a clash: the first row repeats
    // the same ID and is refused.
    void refusesTwoHeadingsOfOneField_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("said");

        QTest::newRow("身份证号 and 身份证号码, the same values")
            << QStringLiteral(u"姓名,身份证号,准考证号,身份证号码\n张伟,110105199405164657,HPJX-01-01,110105199405164657\n")
            << QStringLiteral(u"名单.csv:1: 错误：B 列“身份证号”、D 列“身份证号码”都是“身份证号码”；");
        QTest::newRow("姓名 twice")
            << QStringLiteral(u"姓名,身份证号码,准考证号,姓名\n张伟,110105199405164657,HPJX-01-01,王芳\n")
            << QStringLiteral(u"名单.csv:1: 错误：A 列“姓名”、D 列“姓名”都是“姓名”；");
        QTest::newRow("two fields twice, under a title")
            << QStringLiteral(u"考生名单\n姓名,姓名,身份证号码,准考证号,考试时间, 考试时间 \n张伟,张伟,110105199405164657,HPJX-01-01,,\n")
            << QStringLiteral(u"名单.csv:2: 错误：A 列“姓名”、B 列“姓名”都是“姓名”；E 列“考试时间”、F 列“考试时间”都是“考试时间”；");
    }
    void refusesTwoHeadingsOfOneField()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, said);
        WorkFolder folder;
        writeFile(folder.file(QStringLiteral(u"名单.csv")), sheet.toUtf8());
        const QStringList before = folderSnapshot(folder.path());
        const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(folderSnapshot(folder.path()), before);
    }

    // The authority's list is the list: rows hidden by a filter or by hand
    // are imported, and said to have been hidden.
    void importsHiddenRowsAndSaysSo()
    {
        // Row 1 is the headings, so rows 3 and 5 are the second and fourth candidates: 2 hidden
        // rows reported, 4 candidates in the register. In openpyxl the filter's range hides
        // nothing by itself; the hidden flags do.
        WorkFolder folder;
        writeWorkbook(folder.file(kSheet),
                      QStringLiteral(u"ws.append(%1)\n"
                                     u"ws.append(['张伟', '110105199405164657', 'HPJX-01-01'])\n"
                                     u"ws.append(['王芳', '510107197708041927', 'HPJX-01-02'])\n"
                                     u"ws.append(['苏晴', '310115198104115726', 'YPSF-02-16'])\n"
                                     u"ws.append(['黄丽', '32010219910205213X', 'XHJY-01-08'])\n"
                                     u"ws.auto_filter.ref = 'A1:C5'\n"
                                     u"ws.row_dimensions[3].hidden = True\n"
                                     u"ws.row_dimensions[5].hidden = True\n")
                          .arg(kHeaderRow));
        ToolRun run = runRegisterTool({QStringLiteral("import"), kSheet}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral(u"表格中隐藏的 2 行（被筛选掉或手动隐藏）也已照常读取")), qPrintable(run.err));
        QCOMPARE(registerRows(folder.file(kRegisterFile)).size(), 4);

        // The other way round: with no row hidden, the note has to be missing. The output b.edb
        // keeps this run apart from the register the first one wrote, which already holds the same
        // candidate.
        writeWorkbook(folder.file(QStringLiteral(u"全显示.xlsx")),
                      QStringLiteral(u"ws.append(%1)\nws.append(['张伟', '110105199405164657', 'HPJX-01-01'])").arg(kHeaderRow));
        run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"全显示.xlsx"), QStringLiteral("-o"),
                               QStringLiteral("b.edb")},
                              folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral(u"隐藏")), qPrintable(run.err));
    }


};

QTEST_MAIN(TrickySheetsTest)
#include "test_tricky_sheets.moc"
