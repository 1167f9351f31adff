#include "register/SeedCandidates.h"
#include "support/ToolFixture.h"
#include "ticket/TicketValues.h"

#include <QTest>

namespace {

const QString kRule = QString(83, u'=');
const QString kBlank = QString(83, u' ');

// The whole job for a candidate whose boxes show these values, dated 2026-8-5.
QStringList expectedJob(const QString& name, const QString& id, const QString& admission,
                        const QString& time, const QString& room, const QString& seat)
{
    return {
        u"startJob 1 0 2 0"_qs,
        u"fontSize 50"_qs,
        u"fontName 粗体"_qs,
        u"writeAt 650 50 准 考 证"_qs,
        u"fontSize 20"_qs,
        u"fontName 宋体"_qs,
        u"writeAt 10 250 "_qs + kRule,
        u"writeAt 1250 300 打印日期：2026-8-5"_qs,
        u"writeAt 10 400 "_qs + kBlank,
        u"writeAt 50 500 姓    名："_qs + name,
        u"writeAt 50 600 身份证号："_qs + id,
        u"writeAt 50 700 准考证号："_qs + admission,
        u"writeAt 50 800 考试时间："_qs + time,
        u"writeAt 50 900 考    点：澄湾区成人教师进修学校（芷兰北路420号）"_qs,
        u"writeAt 50 1000 附近交通：澄湾3路/澄湾5路/澄湾9路（芷兰北路翠屏二路)"_qs,
        u"writeAt 50 1100 考场号码："_qs + room,
        u"writeAt 1000 1100 座位号码："_qs + seat,
        u"writeAt 10 1200 "_qs + kRule,
        u"fontSize 40"_qs,
        u"fontName 粗体"_qs,
        u"writeAt 650 1250 考生须知"_qs,
        u"fontSize 12"_qs,
        u"fontName 仿宋"_qs,
        u"writeAt 10 1450 一、考生在考试前20分钟，凭本人准考证和身份证（两证必须同时具备）进入考场，对号入座，并将两证"_qs,
        u"writeAt 10 1500 放在桌面左上角。开始考试30分钟后，不得入场；考试开始60分钟后可交卷退场。"_qs,
        u"writeAt 10 1550 "_qs + kBlank,
        u"writeAt 10 1600 二、考生务必携带蓝色（黑色）字迹钢笔、圆珠笔或签字笔，橡皮参加考试。不得携带任何书籍、草稿纸、"_qs,
        u"writeAt 10 1650 计算器、电子记事本类和寻呼机、移动电话等通讯工具进入考场。"_qs,
        u"writeAt 10 1700 "_qs + kBlank,
        u"writeAt 10 1750 三、考卷发放后，应首先在考卷规定的位置上准确填写本人姓名、准考证号等有关信息，不得做其他标记。"_qs,
        u"writeAt 10 1800 "_qs + kBlank,
        u"writeAt 10 1850 四、考试开始铃响后方可答题。须按照考卷要求在指定的位置作答。可使用橡皮，但不得使用涂改液（带）。"_qs,
        u"writeAt 10 1900 "_qs + kBlank,
        u"writeAt 10 1950 五、考试结束铃响，应立即停止答卷，并将考卷反面向上放在桌面上，经监考人员清点允许后，方可离开。"_qs,
        u"writeAt 10 2000 "_qs + kBlank,
        u"writeAt 10 2050 六、考点无停车条件，请考生提前熟悉考点地址和赴考交通路线，按时参加考试。"_qs,
        u"endJob"_qs,
    };
}

}  // namespace

class TicketPrinterTest : public QObject {
    Q_OBJECT
private slots:
    void printsTheWholePageInOrder_data()
    {
        QTest::addColumn<QString>("searchFor");
        QTest::addColumn<QString>("typedExamTime");  // typed over the looked-up one when set
        QTest::addColumn<QStringList>("expected");

        const SeedCandidate& last = seedCandidates().back();
        const QString name = textcodec::fromText(last.name);
        const QString id = textcodec::fromText(last.idNumber);
        const QString admission = textcodec::fromText(last.admissionNumber);
        QTest::newRow("looked-up candidate, record 41")
            << id << QString()
            << expectedJob(name, id, admission, u"20150822 13:00-15:00"_qs, u"02"_qs, u"16"_qs);
        QTest::newRow("exam time typed over")
            << id << u"20260105 09:00-11:00"_qs
            << expectedJob(name, id, admission, u"20260105 09:00-11:00"_qs, u"02"_qs, u"16"_qs);
        QTest::newRow("empty boxes") << QString() << QString()
                                     << expectedJob({}, {}, {}, {}, {}, {});
    }
    void printsTheWholePageInOrder()
    {
        QFETCH(QString, searchFor);
        QFETCH(QString, typedExamTime);
        QFETCH(QStringList, expected);
        ToolFixture fixture;
        fixture.edit(Control::编辑框1)->setText(searchFor);
        fixture.button(Control::按钮1)->click();
        // The remarks are never printed, whatever the box holds.
        fixture.edit(Control::编辑框_其他事项)->setText(u"备注不印"_qs);
        if (!typedExamTime.isEmpty())
            fixture.edit(Control::编辑框_考试时间)->setText(typedExamTime);

        fixture.button(Control::按钮_打印)->click();
        QCOMPARE(fixture.printer.calls, expected);
    }

    void readsTheClockWhenItWritesTheDate()
    {
        ToolFixture fixture;
        fixture.clock.date = {2027, 12, 31};
        fixture.button(Control::按钮_打印)->click();
        QVERIFY(fixture.printer.calls.contains(u"writeAt 1250 300 打印日期：2027-12-31"_qs));
    }

    void dateText_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no leading zeros") << 2015 << 8 << 2 << u"2015-8-2"_qs;
        QTest::newRow("two-digit month and day") << 2026 << 12 << 22 << u"2026-12-22"_qs;
        QTest::newRow("tenth month") << 2026 << 10 << 1 << u"2026-10-1"_qs;
    }
    void dateText()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, expected);
        QCOMPARE(textcodec::fromText(::dateText({year, month, day})), expected);
    }

    void roomAndSeat_data()
    {
        QTest::addColumn<QString>("admission");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("seat");
        QTest::newRow("register form") << u"YPSF-02-16"_qs << u"02"_qs << u"16"_qs;
        QTest::newRow("first hyphen counts") << u"A-1-2-34"_qs << u"1-"_qs << u"34"_qs;
        QTest::newRow("no hyphen") << u"YPSF0216"_qs << QString() << u"16"_qs;
        QTest::newRow("hyphen at the end") << u"YPSF-"_qs << QString() << u"F-"_qs;
        QTest::newRow("one byte after the hyphen") << u"-7"_qs << u"7"_qs << u"-7"_qs;
        QTest::newRow("one byte") << u"7"_qs << QString() << u"7"_qs;
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("Chinese room") << u"考点-三号-五"_qs << u"三"_qs << u"五"_qs;
        QTest::newRow("cut through a Chinese character")
            << u"考点-1三号-8五"_qs << u"1"_qs << u"五"_qs;
        QTest::newRow("seat cut through a Chinese character") << u"考-01-五6"_qs << u"01"_qs << u"6"_qs;
    }
    void roomAndSeat()
    {
        QFETCH(QString, admission);
        QFETCH(QString, room);
        QFETCH(QString, seat);
        const Text text = textcodec::toText(admission);
        QCOMPARE(textcodec::fromText(roomOf(text)), room);
        QCOMPARE(textcodec::fromText(seatOf(text)), seat);
    }
};

QTEST_MAIN(TicketPrinterTest)
#include "test_ticket_printer.moc"
