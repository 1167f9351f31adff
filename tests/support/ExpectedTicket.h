#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The admission ticket as its reader expects it, written out here on its own
// rather than taken from the program's table, so a slip in that table shows.
// One list for every test that prints a ticket: the print calls, the PDF's
// text, batches of tickets.

// What the ticket is filled with, as the reader expects to see it.
struct ExpectedCandidate {
    QString name;
    QString idNumber;
    QString admissionNumber;
    QString examTime;
    QString room;
    QString seat;
};

// One step of the page: a font (size and face) or a line of text at (x, y),
// in the print service's units.
struct ExpectedStep {
    enum class Kind { Font, Write };
    Kind kind;
    int x = 0;
    int y = 0;
    QString text;
    int fontSize = 0;
    QString fontFace;
};

// The page of the ticket for this candidate, printed on `date` ("2026-8-5").
inline QList<ExpectedStep> expectedTicketPage(const ExpectedCandidate& candidate, const QString& date)
{
    const QString rule(83, u'=');
    const QString blank(83, u' ');
    const auto font = [](int size, const char16_t* face) {
        return ExpectedStep{ExpectedStep::Kind::Font, 0, 0, {}, size, QString::fromUtf16(face)};
    };
    const auto line = [](int x, int y, const QString& text) {
        return ExpectedStep{ExpectedStep::Kind::Write, x, y, text, 0, {}};
    };
    const auto fixed = [&line](int x, int y, const char16_t* text) {
        return line(x, y, QString::fromUtf16(text));
    };
    return {
        font(50, u"粗体"),
        fixed(650, 50, u"准 考 证"),
        font(20, u"宋体"),
        line(10, 250, rule),
        line(1250, 300, u"打印日期："_qs + date),
        line(10, 400, blank),
        line(50, 500, u"姓    名："_qs + candidate.name),
        line(50, 600, u"身份证号："_qs + candidate.idNumber),
        line(50, 700, u"准考证号："_qs + candidate.admissionNumber),
        line(50, 800, u"考试时间："_qs + candidate.examTime),
        fixed(50, 900, u"考    点：澄湾区成人教师进修学校（芷兰北路420号）"),
        fixed(50, 1000, u"附近交通：澄湾3路/澄湾5路/澄湾9路（芷兰北路翠屏二路)"),
        line(50, 1100, u"考场号码："_qs + candidate.room),
        line(1000, 1100, u"座位号码："_qs + candidate.seat),
        line(10, 1200, rule),
        font(40, u"粗体"),
        fixed(650, 1250, u"考生须知"),
        font(12, u"仿宋"),
        fixed(10, 1450, u"一、考生在考试前20分钟，凭本人准考证和身份证（两证必须同时具备）进入考场，对号入座，并将两证"),
        fixed(10, 1500, u"放在桌面左上角。开始考试30分钟后，不得入场；考试开始60分钟后可交卷退场。"),
        line(10, 1550, blank),
        fixed(10, 1600, u"二、考生务必携带蓝色（黑色）字迹钢笔、圆珠笔或签字笔，橡皮参加考试。不得携带任何书籍、草稿纸、"),
        fixed(10, 1650, u"计算器、电子记事本类和寻呼机、移动电话等通讯工具进入考场。"),
        line(10, 1700, blank),
        fixed(10, 1750, u"三、考卷发放后，应首先在考卷规定的位置上准确填写本人姓名、准考证号等有关信息，不得做其他标记。"),
        line(10, 1800, blank),
        fixed(10, 1850, u"四、考试开始铃响后方可答题。须按照考卷要求在指定的位置作答。可使用橡皮，但不得使用涂改液（带）。"),
        line(10, 1900, blank),
        fixed(10, 1950, u"五、考试结束铃响，应立即停止答卷，并将考卷反面向上放在桌面上，经监考人员清点允许后，方可离开。"),
        line(10, 2000, blank),
        fixed(10, 2050, u"六、考点无停车条件，请考生提前熟悉考点地址和赴考交通路线，按时参加考试。"),
    };
}

// The texts of the page's lines in order, blank lines included.
inline QStringList expectedTicketLines(const ExpectedCandidate& candidate, const QString& date)
{
    QStringList lines;
    for (const ExpectedStep& step : expectedTicketPage(candidate, date))
        if (step.kind == ExpectedStep::Kind::Write)
            lines << step.text;
    return lines;
}
