/*
 * Turns one candidate's five incoming values into register bytes plus a list of findings.
 * checkCandidate first refuses fields whose formula failed or has no result, then takes the
 * remaining fields through trimming and their own rules. A Checker shared by those steps collects
 * refusals and warnings and holds each column's converted bytes until the end. A field that was
 * refused leaves an empty value, while one that only drew warnings keeps its bytes. describe()
 * later words a finding for the user from its kind, column, value and count alone.
 */
#include "venue/CandidateRules.h"

#include "lookup/IdText.h"
#include "register/RegisterWriter.h"
#include "platform/TextCodec.h"
#include "ticket/TicketValues.h"

#include <QDate>

#include <algorithm>
#include <array>

namespace {

// Measured in register bytes after conversion, not in QChars, so a Chinese name reaches it with
// fewer characters than a number does.
constexpr int kWidestValue = RegisterWriter::kWidestValue;

// QChar::isDigit would also accept digits of other scripts. The callers subtract u'0' from what
// passes here, so only 0 to 9 may.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Full-width digits, letters and hyphens, as a Chinese input method types them.
bool foldFullWidth(QString& value)
{
    // Looked for first: writing through a non-const QString copies its text.
    const QString& unchanged = value;
    // The whole range is tested, so full-width punctuation is folded along with digits and
    // letters. A value without such characters returns here before anything detaches it.
    if (std::none_of(unchanged.begin(), unchanged.end(),
                     [](QChar c) { return c >= QChar(0xFF01) && c <= QChar(0xFF5E); }))
        return false;
    bool folded = false;
    for (QChar& c : value) {
        if (c >= QChar(0xFF01) && c <= QChar(0xFF5E)) {
            // The full-width forms lie in the same order as ASCII from '!' on, so one offset maps
            // them all: U+FF38 is 0x37 past U+FF01, and 0x37 past '!' is 0x58, 'X'.
            c = QChar(static_cast<char16_t>(c.unicode() - 0xFF01 + u'!'));
            folded = true;
        }
    }
    return folded;
}

// GB18030 encodes every character but a lone surrogate and the 24
// private-use code points glibc's table has no bytes for (and the codec
// refuses NUL; the specials at the top of the plane are left to it too), so
// only a value holding one of those needs the codec to know whether it fits:
// a name rarely does, an ID never.
bool mayBeUnencodable(const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // True only means that the codec has to be asked. A proper surrogate pair lands here as
        // well, and checkCommon then lets encodable() decide.
        if (u == 0 || QChar::isSurrogate(u) || (u >= 0xE000 && u <= 0xF8FF) || u >= 0xFFF0)
            return true;
    }
    return false;
}

// Covers the C0 range, DEL and the C1 range. Callers trim first, so a tab or line break found here
// usually stands inside the value.
bool hasControlCharacter(const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return true;
    }
    return false;
}

// The length test comes first because the loop and the last line index up to 17. Only a capital X
// passes, so a small x has to be raised before this is asked.
bool isIdShape(const QString& id)
{
    if (id.size() != 18)
        return false;
    for (int i = 0; i < 17; ++i)
        if (!isAsciiDigit(id[i]))
            return false;
    return isAsciiDigit(id[17]) || id[17] == u'X';
}

// Recognises a long number that a sheet shows in scientific form. "1.10105E+17" splits at the E
// into "1.10105", which reads as a double, and "+17", which reads as an int. With no E, or with
// one at the very front, there is no mantissa and the answer is false.
bool looksLikeENotation(const QString& value)
{
    const qsizetype e = value.indexOf(u'E', 0, Qt::CaseInsensitive);
    if (e <= 0)
        return false;
    bool mantissa = false;
    bool exponent = false;
    value.left(e).toDouble(&mantissa);
    value.mid(e + 1).toInt(&exponent);
    return mantissa && exponent;
}

QString quoted(const QString& value) { return u'“' + value + u'”'; }

// The emptiness test must stay in front, since front() may not be called on an empty string.
bool startsLikeFormula(const QString& value)
{
    return !value.isEmpty() && QStringView(u"=+-@").contains(value.front());
}

// The two ways people make a spreadsheet keep an ID as text that leave a
// mark in the value itself: ="110105..." (a formula giving the text, common
// in CSV files made for Excel) and a leading apostrophe (which a spreadsheet
// hides, but a CSV or another program keeps).
enum class TextMark { None, Apostrophe, Formula };
// Changes the ID in place and reports which mark it took off. At least one character has to remain
// inside the mark, so a lone apostrophe or an empty pair of quotes is left as it is.
TextMark takeOffTextMark(QString& id)
{
    if (id.size() > 3 && id.startsWith(QStringLiteral("=\"")) && id.endsWith(u'"')) {
        // Two characters go from the front and one from the back: ="11010519491231002X" has 21,
        // and mid(2, 18) leaves the ID. It is trimmed again because blanks may stand inside the
        // quotes.
        id = trimmedValue(id.mid(2, id.size() - 3));
        return TextMark::Formula;
    }
    if (id.size() > 1 && id.front() == u'\'') {
        id = trimmedValue(id.mid(1));
        return TextMark::Apostrophe;
    }
    return TextMark::None;
}

// Lives for one candidate and writes into the CheckedCandidate it was given, which must outlive
// it. Findings keep the order in which they were added.
class Checker {
public:
    explicit Checker(CheckedCandidate& out) : out_(out) {}

    void refuse(Column column, Finding::Kind kind, const QString& value = {}, long long count = 0)
    {
        out_.findings.push_back({Finding::Severity::Refusal, column, kind, value, count});
    }
    void warn(Column column, Finding::Kind kind, const QString& value = {}, long long count = 0)
    {
        out_.findings.push_back({Finding::Severity::Warning, column, kind, value, count});
    }

    // Refusals every value meets: too long, unencodable, control characters.
    // A value that passes keeps its register bytes, converted once here.
    bool checkCommon(Column column, const QString& value)
    {
        if (hasControlCharacter(value)) {
            refuse(column, Finding::Kind::ControlCharacter, value);
            return false;
        }
        if (mayBeUnencodable(value) && !textcodec::encodable(value)) {
            refuse(column, Finding::Kind::NotGb18030, value);
            return false;
        }
        // The slot is filled before the length test, so a value refused as too long still leaves
        // its bytes here. Callers must act on the result and drop the value, as checkCandidate
        // does by clearing its string.
        Text& converted = converted_[static_cast<size_t>(column)];
        converted = textcodec::toText(value);
        const size_t bytes = converted.size();
        if (bytes > static_cast<size_t>(kWidestValue)) {
            refuse(column, Finding::Kind::TooLong, value, static_cast<long long>(bytes));
            return false;
        }
        return true;
    }

    // The bytes of the value that last passed checkCommon in that column.
    const Text& converted(Column column) const { return converted_[static_cast<size_t>(column)]; }
    // Moves the bytes out, so each column can be taken once and converted() is of no use for it
    // afterwards.
    Text takeConverted(Column column) { return std::move(converted_[static_cast<size_t>(column)]); }

private:
    CheckedCandidate& out_;
    std::array<Text, kColumnCount> converted_;
};

// Only warns. For 11010519491231002X the three reads give 1949, 12 and 31. QDate rejects days that
// do not exist, such as 30 February, and a birth date equal to today still passes.
void checkBirthDate(Checker& checker, const QString& id, const QDate& today)
{
    // The ID has its 17 digits by now.
    auto number = [&id](int from, int digits) {
        int value = 0;
        for (int i = from; i < from + digits; ++i)
            value = value * 10 + (id[i].unicode() - u'0');
        return value;
    };
    const QDate birth(number(6, 4), number(10, 2), number(12, 2));
    if (!birth.isValid() || birth.year() < 1900 || birth > today)
        checker.warn(Column::IdNumber, Finding::Kind::ImpossibleBirthDate, id);
}

// Returns the ID as it is to be stored, or an empty string once a refusal has been recorded. The
// order matters: marks come off before the shape is judged, folding comes before the small x is
// raised, and the bytes are converted only when the text is final.
QString checkIdNumber(Checker& checker, const IncomingValue& incoming, const QDate& today)
{
    QString id = trimmedValue(incoming.text);
    const TextMark mark = takeOffTextMark(id);
    // Besides the sheet's own word for it, two traces show an ID that went through a number: E
    // notation, and three final zeros with a wrong check character. 110105194912310000 has kept 15
    // digits, its weighted sum 163 calls for a 3 at the end, and the 0 there gives it away. An ID
    // that truly ends in 000 has a matching check character and goes on.
    if (incoming.stored == IncomingValue::Stored::Number ||
        incoming.stored == IncomingValue::Stored::Date ||
        incoming.stored == IncomingValue::Stored::Unshowable ||
        (!isIdShape(id) && looksLikeENotation(id)) ||
        (id.size() == 18 && id.endsWith(QStringLiteral("000")) && isIdShape(id) &&
         !hasValidCheckCharacter(id))) {
        checker.refuse(Column::IdNumber, Finding::Kind::StoredAsNumber, id);
        return {};
    }
    // Asked after the number test, so a blank cell stored as a number is refused as a number, not
    // as empty.
    if (id.isEmpty()) {
        checker.refuse(Column::IdNumber, Finding::Kind::Empty);
        return {};
    }
    if (mark != TextMark::None)
        checker.warn(Column::IdNumber,
                     mark == TextMark::Formula ? Finding::Kind::FormulaTextUnwrapped : Finding::Kind::ApostropheRemoved,
                     id);
    if (foldFullWidth(id))
        checker.warn(Column::IdNumber, Finding::Kind::FullWidthFolded, id);
    // Raised only if the other 17 characters are digits. Anything else ending in x keeps its text,
    // so that the refusal below quotes what was typed. A full-width x has already become an ASCII
    // one by now.
    if (id.size() == 18 && id[17] == u'x' && isIdShape(id.left(17) + u'X')) {
        id[17] = u'X';
        checker.warn(Column::IdNumber, Finding::Kind::LowercaseX, id);
    }
    // This converts the ID to the bytes that the register will hold. A change made to id after
    // this line would show in findings but not be stored.
    if (!checker.checkCommon(Column::IdNumber, id))
        return {};
    if (!isIdShape(id)) {
        checker.refuse(Column::IdNumber, Finding::Kind::NotEighteenCharacters, id, id.size());
        return {};
    }
    // A wrong check character or birth date leaves the ID accepted with a warning. Both tests need
    // the shape established just above.
    if (!hasValidCheckCharacter(id))
        checker.warn(Column::IdNumber, Finding::Kind::BadCheckCharacter, id);
    checkBirthDate(checker, id, today);
    return id;
}

// A number cell only draws a warning here, unlike an ID, whose lost digits cannot be restored. The
// text that remains is still stored.
QString checkAdmissionNumber(Checker& checker, const IncomingValue& incoming)
{
    QString number = trimmedValue(incoming.text);
    if (incoming.stored == IncomingValue::Stored::Number)
        checker.warn(Column::AdmissionNumber, Finding::Kind::StoredAsNumber, number);
    if (foldFullWidth(number))
        checker.warn(Column::AdmissionNumber, Finding::Kind::FullWidthFolded, number);
    if (!checker.checkCommon(Column::AdmissionNumber, number))
        return {};
    const Text& bytes = checker.converted(Column::AdmissionNumber);
    // Room and seat are read from the converted bytes, the form roomOf and seatOf work on. A part
    // of fewer than two bytes counts as missing, and the number is kept all the same.
    if (roomOf(bytes).size() < 2 || seatOf(bytes).size() < 2)
        checker.warn(Column::AdmissionNumber, Finding::Kind::NoRoomOrSeat, number);
    return number;
}

// A date cell whose text the sheet could show is taken as that text. Only an unshowable one is
// refused, because there is nothing faithful to store.
QString checkExamTime(Checker& checker, const IncomingValue& incoming)
{
    const QString time = trimmedValue(incoming.text);
    if (incoming.stored == IncomingValue::Stored::Unshowable) {
        checker.refuse(Column::ExamTime, Finding::Kind::DateNotShowable, time);
        return {};
    }
    return checker.checkCommon(Column::ExamTime, time) ? time : QString();
}

}  // namespace

QString columnName(Column column)
{
    switch (column) {
    case Column::Name:
        return QStringLiteral(u"姓名");
    case Column::IdNumber:
        return QStringLiteral(u"身份证号码");
    case Column::AdmissionNumber:
        return QStringLiteral(u"准考证号");
    case Column::ExamTime:
        return QStringLiteral(u"考试时间");
    case Column::Remarks:
        break;
    }
    return QStringLiteral(u"其他事项");
}

// Works inward from both ends and leaves inner blanks alone. In a value of nothing but blanks
// begin reaches end, the second loop does not run, and the result is empty.
QString trimmedValue(const QString& value)
{
    // A visible ASCII character is never a blank; most values begin and end with one.
    auto blank = [](QChar c) {
        return !(c.unicode() > u' ' && c.unicode() < 0x7F) && isBlankCharacter(c.unicode());
    };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && blank(value[begin]))
        ++begin;
    while (end > begin && blank(value[end - 1]))
        --end;
    if (begin == 0 && end == value.size())
        return value;  // shared, not copied
    return value.mid(begin, end - begin);
}

// The shape test guards the arithmetic, which needs 17 ASCII digits. A small x therefore gives
// false.
bool hasValidCheckCharacter(const QString& id)
{
    if (!isIdShape(id))
        return false;
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (id[i].unicode() - u'0') * kWeights[i];
    // The remainder picks the expected character. For 11010519491231002X the weighted sum is 167,
    // 167 % 11 is 2, and position 2 of the string is X.
    return id[17] == QChar(u"10X98765432"[sum % 11]);
}

QString describe(const Finding& finding)
{
    using Kind = Finding::Kind;
    const QString& value = finding.value;
    const QString name = columnName(finding.column);
    const bool id = finding.column == Column::IdNumber;
    switch (finding.kind) {
    case Kind::Empty:
        return name + QStringLiteral(u"为空");
    case Kind::ControlCharacter:
        // simplified() turns line breaks and tabs into single spaces, so the message itself stays
        // on one line.
        return QStringLiteral(u"%1%2含有控制字符（例如换行或制表符）；请删去后重新导入")
            .arg(name, quoted(value.simplified()));
    case Kind::NotGb18030:
        return QStringLiteral(u"%1%2含有 GB18030 无法表示的字符；请改用规范汉字").arg(name, quoted(value));
    // The value is inserted last, after the numbers, so a percent sign and digit inside it cannot
    // be taken for a placeholder. It is cut to 40 characters because it may be very long.
    case Kind::TooLong:
        return QStringLiteral(u"%1长 %2 字节，超过 %3 字节，不像真实数据（表格是否错列？）：%4")
            .arg(name)
            .arg(finding.count)
            .arg(kWidestValue)
            .arg(quoted(value.left(40) + QStringLiteral(u"…")));
    case Kind::StoredAsNumber:
        if (id)
            return QStringLiteral(u"身份证号码%1 在表格中被存成了数字：表格只保留 15 位有效数字，"
                                  u"后几位已经丢失，无法还原。请把该列设为“文本”格式，重新输入号码后再导入")
                .arg(quoted(value));
        return QStringLiteral(u"%1%2 在表格中被存成了数字，开头的 0 可能已丢失；请把该列设为“文本”格式")
            .arg(name, quoted(value));
    case Kind::FullWidthFolded:
        return QStringLiteral(u"%1中的全角字符已改为半角：%2").arg(name, quoted(value));
    case Kind::LowercaseX:
        return QStringLiteral(u"身份证号码末位的小写 x 已存为大写 X：%1").arg(quoted(value));
    case Kind::NotEighteenCharacters:
        return QStringLiteral(u"身份证号码%1 不是 18 位（17 位数字加一位数字或 X），而是 %2 个字符；请核对")
            .arg(quoted(value))
            .arg(finding.count);
    case Kind::BadCheckCharacter:
        return QStringLiteral(u"身份证号码%1的校验位不对；请核对号码是否抄错").arg(quoted(value));
    // Characters 6 to 13 are the eight digits of the birth date, 19491231 in 11010519491231002X.
    // The kind is raised only after the ID's shape was checked.
    case Kind::ImpossibleBirthDate:
        return QStringLiteral(u"身份证号码%1 中的出生日期 %2 不存在；请核对号码").arg(quoted(value), value.mid(6, 8));
    case Kind::NoRoomOrSeat:
        return QStringLiteral(u"从准考证号%1 读不出考场号和座位号（应为“单位-考场-座位”，如 ABCD-01-02）")
            .arg(quoted(value));
    case Kind::DateNotShowable:
        return QStringLiteral(u"%1%2 是表格的日期数值，其格式无法照原样显示；"
                              u"请把该列设为“文本”格式并按要打印的样子输入，如 2026-06-07 09:00-11:00")
            .arg(name, quoted(value));
    case Kind::FormulaError:
        return QStringLiteral(u"%1是公式的错误值 %2（公式没能算出结果，例如 VLOOKUP 没有找到）；"
                              u"请改正公式或填入真实的值后重新导入")
            .arg(name, value);
    case Kind::NeverCalculated:
        return QStringLiteral(u"%1是一个从未计算过的公式：表格由程序写出，没有在电子表格软件中打开过，"
                              u"文件里没有公式的结果；请用 Excel、WPS 表格或 LibreOffice 打开它，保存一次后再导入")
            .arg(name);
    case Kind::RepeatedInSheet:
        if (id)
            return QStringLiteral(u"身份证号码“%1”与第 %2 行重复；窗口只会找到第一条，请删去重复的一行")
                .arg(value)
                .arg(finding.count);
        return QStringLiteral(u"%1“%2”与第 %3 行重复").arg(name, value).arg(finding.count);
    case Kind::BytesNotGb18030:
        return QStringLiteral(u"%1的字节（%2）不是有效的 GB18030 文字，导出和打印时会变成“\uFFFD”；"
                              u"名册已损坏，请从考试机构的名单重新导入")
            .arg(name, value);
    case Kind::RepeatedInRegister:
        if (id)
            return QStringLiteral(u"身份证号码“%1”与第 %2 条记录重复；窗口只会找到第一条").arg(value).arg(finding.count);
        return QStringLiteral(u"%1“%2”与第 %3 条记录重复").arg(name, value).arg(finding.count);
    case Kind::StartsLikeFormula:
        return QStringLiteral(u"%1%2以“%3”开头，电子表格会把它当作公式；请核对是否抄错（导出的 CSV 中它前面有一个撇号 '）")
            .arg(name, quoted(value), value.left(1));
    case Kind::ApostropheRemoved:
        return QStringLiteral(u"身份证号码前的撇号 '（表格用来保持文本的写法）已去掉，存为%1").arg(quoted(value));
    case Kind::FormulaTextUnwrapped:
        return QStringLiteral(u"身份证号码写成了公式 =\"…\"（表格用来保持文本的写法），已取出其中的号码%1")
            .arg(quoted(value));
    }
    return {};
}

// One refusal is enough. Warnings alone leave the candidate acceptable.
bool CheckedCandidate::refused() const
{
    for (const Finding& finding : findings)
        if (finding.severity == Finding::Severity::Refusal)
            return true;
    return false;
}

// Needs at least five values in the order of Column, since they are indexed without a check.
// Formula refusals are recorded in a pass of their own, so they precede the other findings.
CheckedCandidate checkCandidate(const std::vector<IncomingValue>& values, const CalendarDate& today)
{
    CheckedCandidate out;
    Checker checker(out);
    // A formula's failure or missing result is no value to check: it is said
    // as what it is, and the rest of that field's rules are not applied.
    std::array<bool, kColumnCount> noResult{};
    for (int field = 0; field < kColumnCount; ++field) {
        const auto column = static_cast<Column>(field);
        const IncomingValue& value = values[static_cast<size_t>(field)];
        if (value.stored == IncomingValue::Stored::FormulaError)
            checker.refuse(column, Finding::Kind::FormulaError, value.text);
        else if (value.stored == IncomingValue::Stored::Uncalculated)
            checker.refuse(column, Finding::Kind::NeverCalculated);
        else
            continue;
        noResult[static_cast<size_t>(field)] = true;
    }
    const auto checked = [&](Column column) { return !noResult[static_cast<size_t>(column)]; };
    // Each failing branch leaves the name empty, which is what keeps it out of the result below. A
    // name that starts like a formula is stored unchanged, with a warning.
    QString name = trimmedValue(values[0].text);
    if (!checked(Column::Name))
        name.clear();
    else if (name.isEmpty())
        checker.refuse(Column::Name, Finding::Kind::Empty);
    else if (!checker.checkCommon(Column::Name, name))
        name.clear();
    else if (startsLikeFormula(name))
        checker.warn(Column::Name, Finding::Kind::StartsLikeFormula, name);
    const QString id =
        checked(Column::IdNumber) ? checkIdNumber(checker, values[1], QDate(today.year, today.month, today.day)) : QString();
    const QString admission = checked(Column::AdmissionNumber) ? checkAdmissionNumber(checker, values[2]) : QString();
    const QString time = checked(Column::ExamTime) ? checkExamTime(checker, values[3]) : QString();
    QString remarks = checked(Column::Remarks) ? trimmedValue(values[4].text) : QString();
    if (!checker.checkCommon(Column::Remarks, remarks))
        remarks.clear();
    // A value left is one that passed checkCommon; an empty one has no bytes.
    const QString* kept[] = {&name, &id, &admission, &time, &remarks};
    out.values.reserve(kColumnCount);
    for (int column = 0; column < kColumnCount; ++column)
        out.values.push_back(kept[column]->isEmpty() ? Text()
                                                     : checker.takeConverted(static_cast<Column>(column)));
    return out;
}
