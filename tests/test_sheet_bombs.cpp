/*
 * Each data row describes one ZIP part as a prefix, a filler repeated to a size, and a suffix,
 * plus the message expected. The test wraps that part in a small workbook, has hostile_zip.py
 * write it, then starts the import through a Python script that sets the limit and prints the exit
 * status and peak memory as its last line. Message, exit status and folder contents are compared
 * first, the peak last, because an AddressSanitizer build has to stop before that step.
 */
#include "support/HostileZip.h"
#include "support/WorkFolder.h"

#include <QFileInfo>
#include <QProcess>

// A few megabytes of zip that inflate to gigabytes in one stretch the XML
// reader would hold whole, or to rows beyond any sheet, imported by the
// built admission-register with its address space limited, as on a machine
// with little memory: it must refuse the file for what it is, holding
// little, and leave nothing behind.

// AddressSanitizer reserves terabytes of address space for itself: a
// program built with it cannot start under an address-space limit, and it
// holds more memory than it would for the program's own use.
#if defined(__SANITIZE_ADDRESS__)
#define BUILT_WITH_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in an #if of its own: a preprocessor without __has_feature could not parse the call, even
// after a && on the line above.
#define BUILT_WITH_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef BUILT_WITH_ADDRESS_SANITIZER
// Defined as 0 rather than left undefined, so that the test can use it in an ordinary expression.
#define BUILT_WITH_ADDRESS_SANITIZER 0
#endif

namespace {

const QString kSheet = QStringLiteral(u"名单.xlsx");

// The parts of a workbook around a worksheet (and shared strings when asked),
// as name and text pairs for hostile_zip.py.
QStringList workbookParts(bool sharedStrings)
{
    // Targets here are relative to xl/, the folder of the workbook. rId1 is the id that the sheet
    // element in workbook.xml refers to.
    QString relationships = QStringLiteral(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>");
    if (sharedStrings)
        relationships += QStringLiteral(
            "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "sharedStrings\" Target=\"sharedStrings.xml\"/>");
    relationships += QStringLiteral("</Relationships>");
    // A flat list, name then text, so its length must stay even; the caller appends further pairs
    // to it.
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
// Closes the two elements kSheetStart leaves open. A test row whose prefix opens a row has to
// close that row before this.
const QString kSheetEnd = QStringLiteral("</sheetData></worksheet>");

}  // namespace

// One data-driven test: a new kind of oversized part needs a new data row, not new code.
class SheetBombsTest : public QObject {
    Q_OBJECT
private slots:
    void refusesBombsInLittleMemory_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("filler");
        // QTest checks the type of each streamed value against its column, so a plain int would
        // not do here: hence qint64(60000) below.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("said");

        // Widened before the shift, since 3 << 30 is 3221225472 and does not fit a 32-bit int. It
        // is also more than twice the 1500000000 bytes the program may address.
        constexpr qint64 kGigabytes3 = qint64(3) << 30;
        const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
        // Fills A2 to C2 and leaves the row open, so that the oversized part can follow as cell
        // E2, under the header 其他事项.
        const QString candidate = QStringLiteral(
            u"<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>张伟</t></is></c>"
            u"<c r=\"B2\" t=\"inlineStr\"><is><t>110105199405164657</t></is></c>"
            u"<c r=\"C2\" t=\"inlineStr\"><is><t>HPJX-01-01</t></is></c>");
        QTest::newRow("one text of 3 GiB")
            << sheet << kSheetStart + candidate + QStringLiteral("<c r=\"E2\" t=\"inlineStr\"><is><t>") << QStringLiteral("x")
            << kGigabytes3 << QStringLiteral("</t></is></c></row>") + kSheetEnd
            << QStringLiteral(u"xl/worksheets/sheet1.xml：有一段文字或空白超过 1 MiB");
        // These blanks belong to no cell, yet the same limit as for text has to stop them.
        QTest::newRow("3 GiB of blanks between rows")
            << sheet << kSheetStart << QStringLiteral(" ") << kGigabytes3 << kSheetEnd
            << QStringLiteral(u"xl/worksheets/sheet1.xml：有一段文字或空白超过 1 MiB");
        QTest::newRow("one attribute of 3 GiB")
            << sheet << kSheetStart + candidate + QStringLiteral("<c r=\"E2\" s=\"") << QStringLiteral("7") << kGigabytes3
            << QStringLiteral("\"/></row>") + kSheetEnd
            << QStringLiteral(u"xl/worksheets/sheet1.xml：有一段标签（连同其属性）超过 1 MiB");
        // Each element is tiny, so no limit on a single stretch applies; the count of rows has to
        // end the reading.
        QTest::newRow("3 GiB of empty rows")
            << sheet << kSheetStart << QStringLiteral("<row/>") << kGigabytes3 << kSheetEnd
            << QStringLiteral(u"工作表超过 1048576 行");
        // The filler opens elements that the suffix does not close. The expected message is about
        // depth, so the reader must stop at the nesting limit and not go on to the mismatched end.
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
    // Runs once per data row, each time in a new folder, so one row's files cannot affect the
    // next.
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
        // Here the oversized part is the shared strings, so the worksheet comes as an ordinary
        // part. Its cell A2 has type s and value 0, which refers to the first shared string.
        if (sharedStrings)
            extra << QStringLiteral("xl/worksheets/sheet1.xml")
                  << kSheetStart + QStringLiteral("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>") + kSheetEnd;
        runHostileZip(QStringList{QStringLiteral("bomb"), folder.file(kSheet), part, prefix, filler, QString::number(size), suffix} +
                   extra);
        // 8 << 20 is 8388608 bytes. This shows that the file is small on disk and its size appears
        // only on inflating.
        QVERIFY(QFileInfo(folder.file(kSheet)).size() < 8 << 20);
        // Taken after the workbook is written, so that the workbook itself counts as already
        // there.
        const QStringList before = folderSnapshot(folder.path());

        QProcess process;
        // The import gets the bare file name, which resolves here and is also what the message for
        // the 60,000-byte remark begins with.
        process.setWorkingDirectory(folder.path());
        const bool measured = !BUILT_WITH_ADDRESS_SANITIZER;
        process.start(debianPython(), {QStringLiteral(LIMITED_RUN_SCRIPT),
                                 measured ? QStringLiteral("1500000000") : QStringLiteral("none"),
                                 QStringLiteral(ADMISSION_REGISTER_BINARY), QStringLiteral("import"), kSheet});
        QVERIFY(process.waitForFinished(300000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Only the last line is parsed, so output before it does no harm. split gives at least one
        // piece even for empty output, which makes last() valid; the size check then guards
        // last[1].
        const QList<QByteArray> last = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        QCOMPARE(last.size(), 2);
        QVERIFY2(last[0] == "1", qPrintable(QStringLiteral("exit status %1: %2").arg(QString::fromLatin1(last[0]), err)));
        QVERIFY2(err.contains(said), qPrintable(err));
        // Nothing half-written is left behind.
        QCOMPARE(folderSnapshot(folder.path()), before);
        // Comes after the other checks, so that they still count in an AddressSanitizer build.
        if (!measured)
            QSKIP("built with AddressSanitizer: the memory held is measured in a plain build");
        const qint64 peakKib = last[1].toLongLong();
        // toLongLong gives 0 for text that is no number, so the lower bound catches an unreadable
        // figure. The upper one is 100 MiB.
        QVERIFY2(peakKib > 0 && peakKib < 100 * 1024, qPrintable(QStringLiteral("peak %1 KiB").arg(peakKib)));
    }};

QTEST_GUILESS_MAIN(SheetBombsTest)
#include "test_sheet_bombs.moc"
