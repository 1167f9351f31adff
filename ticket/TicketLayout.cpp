/*
 * Defines the ticket page as one constant table, listed in drawing order between a start and an
 * end row. A font row applies to the written lines below it until the next font row, so moving a
 * row can change its face and size as well as its place. Lines with a particular hold only their
 * label here; the value is appended when a page is built.
 */
#include "ticket/TicketLayout.h"

#include <array>

namespace {

// The extra element stays zero and ends the string, so data() can be used as a C string:
// repeated<83> yields 84 elements.
template <size_t Count>
constexpr std::array<char16_t, Count + 1> repeated(char16_t c)
{
    std::array<char16_t, Count + 1> line{};
    for (size_t i = 0; i < Count; ++i)
        line[i] = c;
    return line;
}

// Named arrays at namespace scope, because the pointers published below must stay valid for the
// whole run.
constexpr auto kRuleLineBytes = repeated<83>(u'=');
constexpr auto kBlankLineBytes = repeated<83>(u' ');

}  // namespace

namespace ticket_text {
const char16_t* const kRuleLine = kRuleLineBytes.data();
const char16_t* const kBlankLine = kBlankLineBytes.data();
}  // namespace ticket_text

namespace {

using enum StepAction;
using enum Particular;
using namespace ticket_text;

constexpr const char16_t* kVenue = u"考    点：澄湾区成人教师进修学校（芷兰北路420号）";
constexpr const char16_t* kTransit = u"附近交通：澄湾3路/澄湾5路/澄湾9路（芷兰北路翠屏二路)";

// Rules too long for one line are split by hand into a and b, drawn 50 units apart, such as 1450
// and 1500 for the first rule. Nothing in the table wraps text.
constexpr const char16_t* kRule1a =
    u"一、考生在考试前20分钟，凭本人准考证和身份证（两证必须同时具备）进入考场，对号入座，并将两证";
constexpr const char16_t* kRule1b =
    u"放在桌面左上角。开始考试30分钟后，不得入场；考试开始60分钟后可交卷退场。";
constexpr const char16_t* kRule2a =
    u"二、考生务必携带蓝色（黑色）字迹钢笔、圆珠笔或签字笔，橡皮参加考试。不得携带任何书籍、草稿纸、";
constexpr const char16_t* kRule2b = u"计算器、电子记事本类和寻呼机、移动电话等通讯工具进入考场。";
constexpr const char16_t* kRule3 =
    u"三、考卷发放后，应首先在考卷规定的位置上准确填写本人姓名、准考证号等有关信息，不得做其他标记。";
constexpr const char16_t* kRule4 =
    u"四、考试开始铃响后方可答题。须按照考卷要求在指定的位置作答。可使用橡皮，但不得使用涂改液（带）。";
constexpr const char16_t* kRule5 =
    u"五、考试结束铃响，应立即停止答卷，并将考卷反面向上放在桌面上，经监考人员清点允许后，方可离开。";
constexpr const char16_t* kRule6 = u"六、考点无停车条件，请考生提前熟悉考点地址和赴考交通路线，按时参加考试。";

constexpr PrintStep font(int size, const char16_t* face)
{
    return {Font, 0, 0, u"", None, size, face};
}

constexpr PrintStep line(int x, int y, const char16_t* text, Particular particular = None)
{
    return {Write, x, y, text, particular};
}

// Room and seat share y 1100 at x 50 and 1000, so a long room value would run towards the seat
// label.
const PrintStep kSteps[] = {
    {StartJob},
    font(50, u"粗体"),
    line(650, 50, kTitle),
    font(20, u"宋体"),
    line(10, 250, kRuleLine),
    line(1250, 300, u"打印日期：", Date),
    line(10, 400, kBlankLine),
    line(50, 500, u"姓    名：", Name),
    line(50, 600, u"身份证号：", IdNumber),
    line(50, 700, u"准考证号：", AdmissionNumber),
    line(50, 800, u"考试时间：", ExamTime),
    line(50, 900, kVenue),
    line(50, 1000, kTransit),
    line(50, 1100, u"考场号码：", Room),
    line(1000, 1100, u"座位号码：", Seat),
    line(10, 1200, kRuleLine),
    font(40, u"粗体"),
    line(650, 1250, kNoticeHeading),
    font(12, u"仿宋"),
    line(10, 1450, kRule1a),
    line(10, 1500, kRule1b),
    line(10, 1550, kBlankLine),
    line(10, 1600, kRule2a),
    line(10, 1650, kRule2b),
    line(10, 1700, kBlankLine),
    line(10, 1750, kRule3),
    line(10, 1800, kBlankLine),
    line(10, 1850, kRule4),
    line(10, 1900, kBlankLine),
    line(10, 1950, kRule5),
    line(10, 2000, kBlankLine),
    line(10, 2050, kRule6),
    {EndJob},
};

}  // namespace

// The span views static storage, so callers may keep pointers to the rows.
std::span<const PrintStep> ticketSteps() { return kSteps; }
