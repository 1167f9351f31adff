#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

// Workbooks as spreadsheets and libraries really write them, and zips made
// to hurt, imported by the built admission-register: what it reads, what it
// refuses, and what it says.

namespace {

const QString kSheet = QStringLiteral(u"名单.xlsx");

QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

// A workbook saved by openpyxl: `build` is Python that fills the workbook
// `wb`, whose first sheet `ws` it starts with.
void writeWorkbook(const QString& path, const QString& build)
{
    const QString script = QStringLiteral("import openpyxl, sys\nwb = openpyxl.Workbook()\nws = wb.active\n") + build +
                           QStringLiteral("\nwb.save(sys.argv[1])\n");
    QCOMPARE(QProcess::execute(python(), {QStringLiteral("-c"), script, path}), 0);
}

void hostileZip(const QStringList& arguments)
{
    QCOMPARE(QProcess::execute(python(), QStringList{QStringLiteral(HOSTILE_ZIP_SCRIPT)} + arguments), 0);
}

QByteArray jpegPhoto()
{
    QImage image(600, 800, QImage::Format_RGB32);
    image.fill(QColor(140, 150, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

const QString kHeaderRow = QStringLiteral(u"['姓名', '身份证号码', '准考证号']");

// The parts of a workbook around a worksheet (and shared strings when asked),
// as name and text pairs for hostile_zip.py.
QStringList workbookParts(bool sharedStrings)
{
    QString relationships = QStringLiteral(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>");
    if (sharedStrings)
        relationships += QStringLiteral(
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "sharedStrings\" Target=\"sharedStrings.xml\"/>");
    relationships += QStringLiteral("</Relationships>");
    return {QStringLiteral("_rels/.rels"),
            QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"),
            QStringLiteral("xl/workbook.xml"),
            QStringLiteral(u"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           u"xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                           u"<sheets><sheet name=\"名单\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
            QStringLiteral("xl/_rels/workbook.xml.rels"), relationships};
}

// A worksheet's XML up to and with its header row.
const QString kSheetStart = QStringLiteral(
    u"<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
    u"<c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>身份证号码</t></is></c>"
    u"<c r=\"C1\" t=\"inlineStr\"><is><t>准考证号</t></is></c><c r=\"E1\" t=\"inlineStr\"><is><t>其他事项</t></is></c></row>");
const QString kSheetEnd = QStringLiteral("</sheetData></worksheet>");

}  // namespace

class TrickySheetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QProcess::execute(python(), {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) != 0)
            QSKIP("the workbooks are made with python3-openpyxl: install it");
    }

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
        hostileZip({QStringLiteral("bad-crc"), folder.file(QStringLiteral("whole.xlsx")), member, folder.file(kSheet)});
        const QStringList before = folderSnapshot(folder.path());
        const ToolRun run = runRegisterTool({QStringLiteral("import"), kSheet}, folder.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(member + QStringLiteral(u"：校验和（CRC）不符")), qPrintable(run.err));
        QCOMPARE(folderSnapshot(folder.path()), before);
    }

    void refusesAPhotoWithAWrongChecksum()
    {
        WorkFolder folder;
        writeFile(folder.file(QStringLiteral(u"名单.csv")),
                  QStringLiteral(u"姓名,身份证号码,准考证号\n张伟,110105199405164657,HPJX-01-01\n").toUtf8());
        writeFile(folder.file(QStringLiteral("110105199405164657.jpg")), jpegPhoto());
        QCOMPARE(QProcess::execute(python(), {QStringLiteral("-c"),
                                              QStringLiteral("import sys, zipfile\n"
                                                             "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                             "    z.write(sys.argv[2], '一班/110105199405164657.jpg')\n"),
                                              folder.file(QStringLiteral("whole.zip")),
                                              folder.file(QStringLiteral("110105199405164657.jpg"))}),
                 0);
        hostileZip({QStringLiteral("bad-crc"), folder.file(QStringLiteral("whole.zip")),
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

        writeWorkbook(folder.file(QStringLiteral(u"全显示.xlsx")),
                      QStringLiteral(u"ws.append(%1)\nws.append(['张伟', '110105199405164657', 'HPJX-01-01'])").arg(kHeaderRow));
        run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"全显示.xlsx"), QStringLiteral("-o"),
                               QStringLiteral("b.edb")},
                              folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral(u"隐藏")), qPrintable(run.err));
    }

    // A few megabytes of zip that inflate to gigabytes in one stretch the
    // XML reader would hold whole, or to rows beyond any sheet. The import
    // runs with its address space limited, as on a machine with little
    // memory; it must refuse the file for what it is, holding little.
    void refusesBombsInLittleMemory_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("filler");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("said");

        constexpr qint64 kGigabytes3 = qint64(3) << 30;
        const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
        const QString candidate = QStringLiteral(
            u"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>张伟</t></is></c>"
            u"<c r=\"B2\" t=\"inlineStr\"><is><t>110105199405164657</t></is></c>"
            u"<c r=\"C2\" t=\"inlineStr\"><is><t>HPJX-01-01</t></is></c>");
        QTest::newRow("one text of 3 GiB")
            << sheet << kSheetStart + candidate + QStringLiteral("<c r=\"E2\" t=\"inlineStr\"><is><t>") << QStringLiteral("x")
            << kGigabytes3 << QStringLiteral("</t></is></c></row>") + kSheetEnd
            << QStringLiteral(u"xl/worksheets/sheet1.xml：有一段文字或空白超过 1 MiB");
        QTest::newRow("3 GiB of blanks between rows")
            << sheet << kSheetStart << QStringLiteral(" ") << kGigabytes3 << kSheetEnd
            << QStringLiteral(u"xl/worksheets/sheet1.xml：有一段文字或空白超过 1 MiB");
        QTest::newRow("one attribute of 3 GiB")
            << sheet << kSheetStart + candidate + QStringLiteral("<c r=\"E2\" s=\"") << QStringLiteral("7") << kGigabytes3
            << QStringLiteral("\"/></row>") + kSheetEnd
            << QStringLiteral(u"xl/worksheets/sheet1.xml：有一段标签（连同其属性）超过 1 MiB");
        QTest::newRow("3 GiB of empty rows")
            << sheet << kSheetStart << QStringLiteral("<row/>") << kGigabytes3 << kSheetEnd
            << QStringLiteral(u"工作表超过 1048576 行");
        QTest::newRow("3 GiB of nested elements")
            << sheet << kSheetStart + candidate + QStringLiteral("<c r=\"E2\">") << QStringLiteral("<x>") << kGigabytes3
            << QStringLiteral("</c></row>") + kSheetEnd << QStringLiteral(u"xl/worksheets/sheet1.xml：元素嵌套超过 256 层");
        QTest::newRow("a shared string of 3 GiB")
            << QStringLiteral("xl/sharedStrings.xml") << QStringLiteral("<sst><si><t>") << QStringLiteral("x")
            << kGigabytes3 << QStringLiteral("</t></si></sst>")
            << QStringLiteral(u"xl/sharedStrings.xml：有一段文字或空白超过 1 MiB");
        // Below the stretch no cell needs, a long value is the row's fault, as ever.
        QTest::newRow("a remark of 60,000 bytes")
            << sheet << kSheetStart + candidate + QStringLiteral("<c r=\"E2\" t=\"inlineStr\"><is><t>") << QStringLiteral("x")
            << qint64(60000) << QStringLiteral("</t></is></c></row>") + kSheetEnd
            << QStringLiteral(u"名单.xlsx:2:E: 错误：其他事项长 60000 字节");
    }
    void refusesBombsInLittleMemory()
    {
        QFETCH(QString, part);
        QFETCH(QString, prefix);
        QFETCH(QString, filler);
        QFETCH(qint64, size);
        QFETCH(QString, suffix);
        QFETCH(QString, said);
        WorkFolder folder;
        const bool sharedStrings = part.endsWith(QStringLiteral("sharedStrings.xml"));
        QStringList extra = workbookParts(sharedStrings);
        if (sharedStrings)
            extra << QStringLiteral("xl/worksheets/sheet1.xml")
                  << kSheetStart + QStringLiteral("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>") + kSheetEnd;
        hostileZip(QStringList{QStringLiteral("bomb"), folder.file(kSheet), part, prefix, filler, QString::number(size), suffix} +
                   extra);
        QVERIFY(QFileInfo(folder.file(kSheet)).size() < 8 << 20);
        const QStringList before = folderSnapshot(folder.path());

        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(python(), {QStringLiteral(LIMITED_RUN_SCRIPT), QStringLiteral("1500000000"),
                                 QStringLiteral(ADMISSION_REGISTER_BINARY), QStringLiteral("import"), kSheet});
        QVERIFY(process.waitForFinished(300000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QList<QByteArray> last = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        QCOMPARE(last.size(), 2);
        QVERIFY2(last[0] == "1", qPrintable(QStringLiteral("exit status %1: %2").arg(QString::fromLatin1(last[0]), err)));
        QVERIFY2(err.contains(said), qPrintable(err));
        const qint64 peakKib = last[1].toLongLong();
        QVERIFY2(peakKib > 0 && peakKib < 100 * 1024, qPrintable(QStringLiteral("peak %1 KiB").arg(peakKib)));
        // Nothing half-written is left behind.
        QCOMPARE(folderSnapshot(folder.path()), before);
    }
};

QTEST_MAIN(TrickySheetsTest)
#include "test_tricky_sheets.moc"
