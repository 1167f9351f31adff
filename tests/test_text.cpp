/*
 * Pins down how text crosses between Qt's UTF-16 strings and the program's own byte text.
 * Compile-time checks bar ways of making a text by accident; the slots then compare bytes with
 * fixed hex, send strings through toText and fromText and back, and try NULs, broken bytes and
 * blanks. The hex tests back up the round trips: two transforms that are wrong in matching ways
 * would still return the string they were given.
 */
#include "lookup/IdText.h"
#include "lookup/SaveGuard.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/SeedCandidates.h"
#include "ticket/TicketPage.h"

#include <QTest>

#include <string>
#include <type_traits>

// Narrow literals are UTF-8: a text is made by the codec or from bytes on
// purpose, never from a string by accident.
static_assert(!std::is_convertible_v<const char*, Text>);
// Being convertible is about implicit conversion only, so these checks still allow a named call
// such as Text::fromBytes; the last one also bars explicit construction from a char pointer.
static_assert(!std::is_convertible_v<std::string, Text>);
static_assert(!std::is_convertible_v<std::string_view, TextView>);
static_assert(!std::is_constructible_v<Text, const char*>);

namespace {

// The length is passed, so a zero byte does not end the text early, and QByteArray copies the
// bytes, so a table row keeps them after the text it came from is gone.
QByteArray bytesOf(TextView text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void gbkCharactersKeepTheirGbkBytes()
    {
        const Text text = textcodec::toText(QStringLiteral(u"您无权修改数据！！！"));
        QCOMPARE(bytesOf(text).toHex(),
                 QByteArray("c4facedec8a8d0deb8c4cafdbedda3a1a3a1a3a1"));
        QCOMPARE(textcodec::fromText(text), QStringLiteral(u"您无权修改数据！！！"));
    }

    // The program's fixed texts as the register, the window and the printer
    // get them: GBK bytes, written here in hex so no transform of the program
    // can agree with itself by mistake.
    void fixedTextsAreGbkBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hex");
        const auto row = [](const char* name, TextView text, const char* hex) {
            QTest::newRow(name) << bytesOf(text) << QByteArray(hex);
        };
        row("field 姓名", fieldName(CandidateField::Name), "d0d5c3fb");
        row("field 身份证号码", fieldName(CandidateField::IdNumber), "c9edb7ddd6a4bac5c2eb");
        row("field 准考证号", fieldName(CandidateField::AdmissionNumber), "d7bcbfbcd6a4bac5");
        row("field 考试时间", fieldName(CandidateField::ExamTime), "bfbccad4cab1bce4");
        row("field 其他事项", fieldName(CandidateField::Remarks), "c6e4cbfbcac2cfee");
        row("register file 例子.edb", CandidateRegister::fileName(), "c0fdd7d32e656462");
        row("refusal", SaveGuard::refusal(), "c4facedec8a8d0deb8c4cafdbedda3a1a3a1a3a1");
        const std::vector<Text> firstSeed = seedRecord(seedCandidates().front());
        row("seed name 张伟", firstSeed[0], "d5c5ceb0");
        row("seed remarks 无", firstSeed[4], "cede");
        const std::vector<PageStep> page = ticketPage({}, {2026, 8, 5});
        // QVERIFY leaves the function when it fails, so page[0] and page[1] below are read only
        // when the page has at least two steps: the first carries the font face, the second the
        // title.
        QVERIFY(page.size() > 1 && page[1].kind == PageStep::Kind::Write);
        row("ticket title 准 考 证", page[1].text, "d7bc20bfbc20d6a4");
        row("ticket title face 粗体", page[0].fontFace, "b4d6cce5");
        row("print job name 准考证", ticketJob().documentName, "d7bcbfbcd6a4");
    }
    void fixedTextsAreGbkBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hex);
        // toHex writes lower-case digits, so the hex column has to be lower case too.
        QCOMPARE(bytes.toHex(), hex);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("unicode");
        QTest::newRow("ascii") << QStringLiteral("110105199405164657");
        QTest::newRow("rare name character outside GBK") << QStringLiteral(u"刘䶮");
        QTest::newRow("emoji, a surrogate pair") << QStringLiteral(u"张😀伟");
        QTest::newRow("full-width punctuation") << QStringLiteral(u"（芷兰北路翠屏二路)");
        QTest::newRow("empty") << QString();
        // U+FEFF is also the byte order mark, which a converter may swallow at the start of its
        // input; here it is a character and has to come back.
        QTest::newRow("leading U+FEFF") << QStringLiteral(u"\uFEFF张伟");
        QTest::newRow("leading U+FFFE") << QStringLiteral(u"\uFFFE张伟AB");
        QTest::newRow("long paste") << QString(100000, QChar(u'考'));
    }
    void roundTrip()
    {
        QFETCH(QString, unicode);
        QCOMPARE(textcodec::fromText(textcodec::toText(unicode)), unicode);
    }

    void nulCharactersAreDropped()
    {
        const QString pasted = QStringLiteral(u"1101") + QChar(u'\0') + QStringLiteral(u"05");
        const Text text = textcodec::toText(pasted);
        QCOMPARE(text, Text::fromBytes("110105"));
    }

    void invalidBytesBecomeReplacementCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lead byte at the end") << QByteArray("AB\x81") << QStringLiteral(u"AB\uFFFD");
        // The literal is split because a hex escape takes every hex digit after it: \xFFA would be
        // one escape, not 0xFF and the letter A.
        QTest::newRow("0xFF") << QByteArray("\xFF" "A") << QStringLiteral(u"\uFFFDA");
        QTest::newRow("0x80 between characters")
            << QByteArray("\xD5\xC5\x80\xCE\xB0") << QStringLiteral(u"张\uFFFD伟");
    }
    void invalidBytesBecomeReplacementCharacters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(textcodec::fromText(TextView::fromBytes(bytes.toStdString())), expected);
    }

    // Blanks have to be matched by whole characters. 佟、 is the bytes D9 A1 A1 A2, with A1 A1
    // across the middle, so a search for the full-width space byte by byte would find one that is
    // not there.
    void trimBlanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("nothing to trim") << QStringLiteral("11010519") << QStringLiteral("11010519");
        QTest::newRow("ascii spaces and tabs") << QStringLiteral(" \t1101 \t ") << QStringLiteral("1101");
        QTest::newRow("full-width spaces") << QStringLiteral(u"　1101　") << QStringLiteral("1101");
        QTest::newRow("inner spaces stay") << QStringLiteral(" 11 01 ") << QStringLiteral("11 01");
        QTest::newRow("only blanks") << QStringLiteral(u" 　\t ") << QString();
        QTest::newRow("empty") << QString() << QString();
        // 0xA1A1 is the full-width space; these characters end or start with 0xA1.
        QTest::newRow("characters sharing its bytes")
            << QStringLiteral(u"　佟、　") << QStringLiteral(u"佟、");
        QTest::newRow("character outside GBK") << QStringLiteral(u" 䶮 ") << QStringLiteral(u"䶮");
    }
    void trimBlanks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, trimmed);
        const Text text = textcodec::toText(typed);
        // The leading :: picks the free function; inside the class the plain name means this slot.
        QCOMPARE(textcodec::fromText(::trimBlanks(text)), trimmed);
    }
};

QTEST_GUILESS_MAIN(TextTest)
#include "test_text.moc"
