#include "lookup/IdText.h"
#include "platform/TextCodec.h"

#include <QTest>

// Narrow literals are compiled as GBK bytes: two bytes for each Chinese character.
static_assert(sizeof("姓名") == 5);
static_assert(sizeof("您无权修改数据！！！") == 21);

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void gbkCharactersKeepTheirGbkBytes()
    {
        const Text text = textcodec::toText(QStringLiteral(u"您无权修改数据！！！"));
        QCOMPARE(QByteArray::fromStdString(text).toHex(),
                 QByteArray("c4facedec8a8d0deb8c4cafdbedda3a1a3a1a3a1"));
        QCOMPARE(textcodec::fromText(text), QStringLiteral(u"您无权修改数据！！！"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("unicode");
        QTest::newRow("ascii") << QStringLiteral("110105199405164657");
        QTest::newRow("rare name character outside GBK") << QStringLiteral(u"刘䶮");
        QTest::newRow("emoji, a surrogate pair") << QStringLiteral(u"张😀伟");
        QTest::newRow("full-width punctuation") << QStringLiteral(u"（芷兰北路翠屏二路)");
        QTest::newRow("empty") << QString();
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
        QCOMPARE(text, Text("110105"));
    }

    void invalidBytesBecomeReplacementCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lead byte at the end") << QByteArray("AB\x81") << QStringLiteral(u"AB\uFFFD");
        QTest::newRow("0xFF") << QByteArray("\xFF" "A") << QStringLiteral(u"\uFFFDA");
        QTest::newRow("0x80 between characters")
            << QByteArray("\xD5\xC5\x80\xCE\xB0") << QStringLiteral(u"张\uFFFD伟");
    }
    void invalidBytesBecomeReplacementCharacters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(textcodec::fromText(bytes.toStdString()), expected);
    }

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
        QCOMPARE(textcodec::fromText(::trimBlanks(text)), trimmed);
    }
};

QTEST_GUILESS_MAIN(TextTest)
#include "test_text.moc"
