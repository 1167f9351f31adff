/*
 * Shows a double the way a spreadsheet format code asks for. parse() splits the code at its
 * semicolons and turns each section into date tokens or into the counts and flags of a number
 * pattern. show() then picks a section by the value's sign and builds the text from it. A section
 * with something its parser doesn't handle is marked unsupported, and show() returns false for it
 * instead of giving an approximate text.
 */
#include "sheet/NumberFormat.h"

#include <QDate>

#include <array>
#include <cmath>

namespace sheet::detail {

// One element of a date or time pattern. `literal` is used by Literal alone; `width` is the digit
// count of a Fraction and the minimum digit count of the Elapsed types.
struct NumberFormat::Token {
    enum class Type {
        Literal,
        Year2, Year4,
        Month, Month2, MonthAbbr, MonthName, MonthLetter,
        Day, Day2, DayAbbr, DayName, CnDayAbbr, CnDayName,
        Hour, Hour2, Minute, Minute2, Second, Second2, Fraction,
        ElapsedHours, ElapsedMinutes, ElapsedSeconds,
        AmPm, AP, CnAmPm,
    };
    Type type = Type::Literal;
    QString literal;
    int width = 0;
};

// What one section asks for. `general` and `date` exclude each other, and a section with neither
// is a number. After a failed parse the other fields may be half filled, so `unsupported` has to
// be checked before they are used.
struct NumberFormat::Section {
    bool unsupported = false;
    bool general = false;
    bool date = false;
    std::vector<Token> tokens;  // a date or time
    // A number: prefix, digits, suffix.
    QString prefix, suffix;
    // Set by the first 0 or #, or by a decimal point right before one. Without it the section is
    // plain text and the value's digits aren't shown.
    bool placeholders = false;
    int integerZeros = 0;
    bool grouping = false;
    // Digits up to the minimum are shown even when zero, further ones only as long as they aren't
    // trailing zeros: 0.0## gives 1 and 3.
    int decimalsMin = 0, decimalsMax = 0;
    bool percent = false;
    bool scientific = false;
    bool exponentPlus = true;
    int exponentDigits = 0;
};

namespace {

using Token = NumberFormat::Token;
using Type = Token::Type;
using Section = NumberFormat::Section;

constexpr std::array<const char16_t*, 12> kMonthNames = {
    u"January", u"February", u"March", u"April", u"May", u"June",
    u"July", u"August", u"September", u"October", u"November", u"December"};
// Starts on Monday to match QDate::dayOfWeek(), where Monday is 1; the lookups therefore use
// weekday - 1. kCnDays has the same order.
constexpr std::array<const char16_t*, 7> kDayNames = {
    u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"};
constexpr std::array<char16_t, 7> kCnDays = {u'一', u'二', u'三', u'四', u'五', u'六', u'日'};

// Built-in formats without a code in styles.xml, as a zh-CN Excel shows them.
struct Builtin {
    int id;
    const char16_t* code;
};
constexpr std::array<Builtin, 44> kBuiltins = {{
    {0, u"General"}, {1, u"0"}, {2, u"0.00"}, {3, u"#,##0"}, {4, u"#,##0.00"},
    {9, u"0%"}, {10, u"0.00%"}, {11, u"0.00E+00"},
    {14, u"yyyy/m/d"}, {15, u"d-mmm-yy"}, {16, u"d-mmm"}, {17, u"mmm-yy"},
    {18, u"h:mm AM/PM"}, {19, u"h:mm:ss AM/PM"}, {20, u"h:mm"}, {21, u"h:mm:ss"},
    {22, u"yyyy/m/d h:mm"},
    {27, u"yyyy\"年\"m\"月\""}, {28, u"m\"月\"d\"日\""}, {29, u"m\"月\"d\"日\""},
    {30, u"m-d-yy"}, {31, u"yyyy\"年\"m\"月\"d\"日\""}, {32, u"h\"时\"mm\"分\""},
    {33, u"h\"时\"mm\"分\"ss\"秒\""}, {34, u"上午/下午h\"时\"mm\"分\""},
    {35, u"上午/下午h\"时\"mm\"分\"ss\"秒\""}, {36, u"yyyy\"年\"m\"月\""},
    {37, u"#,##0 ;(#,##0)"}, {38, u"#,##0 ;[Red](#,##0)"},
    {39, u"#,##0.00;(#,##0.00)"}, {40, u"#,##0.00;[Red](#,##0.00)"},
    {45, u"mm:ss"}, {46, u"[h]:mm:ss"}, {47, u"mm:ss.0"}, {48, u"##0.0E+0"}, {49, u"@"},
    {50, u"yyyy\"年\"m\"月\""}, {51, u"m\"月\"d\"日\""}, {52, u"yyyy\"年\"m\"月\""},
    {53, u"m\"月\"d\"日\""}, {54, u"m\"月\"d\"日\""}, {55, u"上午/下午h\"时\"mm\"分\""},
    {56, u"上午/下午h\"时\"mm\"分\"ss\"秒\""}, {57, u"yyyy\"年\"m\"月\""},
}};

bool isDateLetter(QChar c)
{
    const char16_t l = c.toLower().unicode();
    return l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's';
}

bool allOf(QStringView text, char16_t letter)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c.toLower() != QChar(letter))
            return false;
    }
    return true;
}

// Calls `visit` with each piece of a section: a literal (quoted, escaped,
// padding), a [bracket]'s content, or one plain character.
enum class Piece { Literal, Bracket, Char };
// The third argument of `visit` is the index in `s` where the piece starts. The walk ends with
// false when `visit` returns false or a [ has no ]; a quote that isn't closed runs to the end of
// the section instead.
template <typename Visit>
bool forEachPiece(QStringView s, Visit&& visit)
{
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'"') {
            qsizetype end = s.indexOf(u'"', i + 1);
            if (end < 0)
                end = s.size();
            if (!visit(Piece::Literal, s.mid(i + 1, end - i - 1), i))
                return false;
            i = end + 1;
        } else if (c == u'\\') {
            if (i + 1 < s.size() && !visit(Piece::Literal, s.mid(i + 1, 1), i))
                return false;
            i += 2;
        } else if (c == u'_') {
            // An underscore asks for a gap as wide as the character after it. One space stands in
            // for that, so "_)" gives " ".
            if (!visit(Piece::Literal, QStringView(u" "), i))
                return false;
            i += 2;
        } else if (c == u'*') {
            i += 2;  // fill to the cell's width: nothing in a value
        } else if (c == u'[') {
            const qsizetype end = s.indexOf(u']', i + 1);
            if (end < 0)
                return false;
            if (!visit(Piece::Bracket, s.mid(i + 1, end - i - 1), i))
                return false;
            i = end + 1;
        } else {
            if (!visit(Piece::Char, s.mid(i, 1), i))
                return false;
            ++i;
        }
    }
    return true;
}

// A bracket that only sets a color or a locale, or names a currency: its
// text to show, or false for brackets that change more ([DBNum1],
// conditions, system formats, other calendars).
bool plainBracket(QStringView content, QString& literal)
{
    static constexpr std::array<const char16_t*, 8> kColors = {
        u"black", u"blue", u"cyan", u"green", u"magenta", u"red", u"white", u"yellow"};
    const QString lower = content.toString().toLower();
    for (const char16_t* color : kColors) {
        if (lower == QStringView(color))
            return true;
    }
    if (lower.startsWith(u"color"))
        return true;
    if (!lower.startsWith(u'$'))
        return false;
    const QStringView rest = content.mid(1);
    const qsizetype dash = rest.indexOf(u'-');
    // [$¥-804] gives ¥, and [$-804], which sets only a locale, gives an empty text.
    literal = rest.left(dash < 0 ? rest.size() : dash).toString();
    if (dash < 0)
        return true;
    bool ok = false;
    // The part after the dash has to be a hexadecimal number of at most four significant digits:
    // 804 passes, D00041E is too large, and a name such as zh-CN doesn't parse.
    const uint locale = rest.mid(dash + 1).toUInt(&ok, 16);
    return ok && locale < 0x10000 && locale != 0xF800 && locale != 0xF400;
}

// Text that follows a literal is joined to it, so a run of plain characters takes one token rather
// than one for each character.
void addLiteral(std::vector<Token>& tokens, QStringView text)
{
    if (!tokens.empty() && tokens.back().type == Type::Literal)
        tokens.back().literal += text;
    else
        tokens.push_back({Type::Literal, text.toString(), 0});
}

// Quoted text arrives as a literal piece, so 0"days" is no date. A bracket counts only if it holds
// nothing but h, m or s, so the d in [Red] doesn't count either. The walk's own result can be
// ignored because `found` carries the answer.
bool hasDateTokens(QStringView s)
{
    bool found = false;
    forEachPiece(s, [&](Piece piece, QStringView text, qsizetype) {
        if ((piece == Piece::Char && isDateLetter(text[0]))
            || (piece == Piece::Bracket
                && (allOf(text, u'h') || allOf(text, u'm') || allOf(text, u's'))))
            found = true;
        return !found;
    });
    return found;
}

// Turns a run of one letter into one token, with the run's length choosing the form. Longer items
// are handled at their first character, and `skipTo`, an index into `s`, makes the callback pass
// over the rest. Each m is first taken as a month; the loop at the end turns some of them into
// minutes.
void parseDate(QStringView s, Section& section)
{
    section.date = true;
    auto& tokens = section.tokens;
    qsizetype skipTo = 0;
    const bool ok = forEachPiece(s, [&](Piece piece, QStringView text, qsizetype at) {
        if (at < skipTo)
            return true;
        if (piece == Piece::Literal) {
            addLiteral(tokens, text);
            return true;
        }
        if (piece == Piece::Bracket) {
            const int width = int(text.size());
            if (allOf(text, u'h'))
                tokens.push_back({Type::ElapsedHours, {}, width});
            else if (allOf(text, u'm'))
                tokens.push_back({Type::ElapsedMinutes, {}, width});
            else if (allOf(text, u's'))
                tokens.push_back({Type::ElapsedSeconds, {}, width});
            else {
                QString literal;
                if (!plainBracket(text, literal))
                    return false;
                addLiteral(tokens, literal);
            }
            return true;
        }
        const QChar c = text[0];
        const char16_t lower = c.toLower().unicode();
        const QStringView rest = s.mid(at);
        // The AM/PM markers have to be tried before the letter runs, which would otherwise take
        // the A for a weekday and the M for a month.
        if (rest.startsWith(u"AM/PM", Qt::CaseInsensitive)) {
            tokens.push_back({Type::AmPm, {}, 0});
            skipTo = at + 5;
            return true;
        }
        if (rest.startsWith(u"A/P", Qt::CaseInsensitive)) {
            tokens.push_back({Type::AP, {}, 0});
            skipTo = at + 3;
            return true;
        }
        if (rest.startsWith(u"上午/下午")) {
            tokens.push_back({Type::CnAmPm, {}, 0});
            skipTo = at + 5;
            return true;
        }
        if (isDateLetter(c) || lower == u'a') {
            qsizetype run = 1;
            while (run < rest.size() && rest[run].toLower() == QChar(lower))
                ++run;
            skipTo = at + run;
            const int n = int(run);
            switch (lower) {
            case u'y':
                tokens.push_back({n <= 2 ? Type::Year2 : Type::Year4, {}, 0});
                break;
            case u'm': {
                // Indexed by the run's length less one: mmm takes index 2, MonthAbbr. Runs longer
                // than five are treated as five.
                static constexpr std::array<Type, 5> kMonths = {
                    Type::Month, Type::Month2, Type::MonthAbbr, Type::MonthName, Type::MonthLetter};
                tokens.push_back({kMonths[size_t(qMin(n, 5) - 1)], {}, 0});
                break;
            }
            case u'd':
                tokens.push_back(
                    {n == 1 ? Type::Day : n == 2 ? Type::Day2 : n == 3 ? Type::DayAbbr : Type::DayName, {}, 0});
                break;
            case u'h':
                tokens.push_back({n == 1 ? Type::Hour : Type::Hour2, {}, 0});
                break;
            case u's': {
                tokens.push_back({n == 1 ? Type::Second : Type::Second2, {}, 0});
                // Zeros after the point belong to the seconds: ss.00 gives Second2 and a Fraction
                // of width 2, and skipTo moves past the point and both zeros. With no zero behind
                // it the point is left for the next call, which adds it as a literal. More than
                // three zeros make the section unsupported.
                if (run < rest.size() && rest[run] == u'.') {
                    qsizetype zeros = 0;
                    while (run + 1 + zeros < rest.size() && rest[run + 1 + zeros] == u'0')
                        ++zeros;
                    if (zeros > 3)
                        return false;
                    if (zeros > 0) {
                        tokens.push_back({Type::Fraction, {}, int(zeros)});
                        skipTo = at + run + 1 + zeros;
                    }
                }
                break;
            }
            default:  // a: aaa and aaaa are the weekday in Chinese
                if (n < 3)
                    return false;
                tokens.push_back({n == 3 ? Type::CnDayAbbr : Type::CnDayName, {}, 0});
                break;
            }
            return true;
        }
        // Unquoted, these characters would otherwise end up in the output as plain text, so they
        // make the section unsupported.
        static const QString kNotInDates = QStringLiteral("0#?@%EeGgBb");
        if (kNotInDates.contains(c))
            return false;
        addLiteral(tokens, text);
        return true;
    });
    if (!ok) {
        section.unsupported = true;
        return;
    }
    // m is the minute right after an hour or right before a second.
    const auto isTimeNeighbour = [&](size_t from, int step, std::initializer_list<Type> types) {
        // Literals are passed over, so in h"时"mm the mm finds the hour behind 时; the first token
        // of another type decides. The index is signed so that a step left of 0 gives -1 and ends
        // the loop.
        for (auto k = qsizetype(from) + step; k >= 0 && k < qsizetype(tokens.size()); k += step) {
            const Type type = tokens[size_t(k)].type;
            if (type == Type::Literal)
                continue;
            return std::find(types.begin(), types.end(), type) != types.end();
        }
        return false;
    };
    // In yyyy/m/d h:mm the first m stands between a year and a day and stays a month, while mm
    // follows an hour and becomes Minute2. In mm:ss it is the second after it that decides.
    for (size_t k = 0; k < tokens.size(); ++k) {
        Token& token = tokens[k];
        if (token.type != Type::Month && token.type != Type::Month2)
            continue;
        if (isTimeNeighbour(k, -1, {Type::Hour, Type::Hour2, Type::ElapsedHours})
            || isTimeNeighbour(k, +1, {Type::Second, Type::Second2, Type::ElapsedSeconds}))
            token.type = token.type == Type::Month ? Type::Minute : Type::Minute2;
    }
}

// Text before the first placeholder goes to the prefix, text after it to the suffix. There is no
// place for text between digits: in 000-0000 the dash opens the suffix, and the next 0 then makes
// the section unsupported.
void parseNumber(QStringView s, Section& section)
{
    bool inDecimals = false;
    bool inSuffix = false;
    const auto isPlaceholder = [](QChar c) { return c == u'0' || c == u'#'; };
    const auto literal = [&](QStringView text) {
        if (section.placeholders)
            inSuffix = true;
        (inSuffix ? section.suffix : section.prefix) += text;
    };
    qsizetype skipTo = 0;
    const bool ok = forEachPiece(s, [&](Piece piece, QStringView text, qsizetype at) {
        if (at < skipTo)
            return true;
        if (piece == Piece::Literal) {
            literal(text);
            return true;
        }
        if (piece == Piece::Bracket) {
            QString bracketText;
            if (!plainBracket(text, bracketText))
                return false;
            literal(bracketText);
            return true;
        }
        const QChar c = text[0];
        const QChar next = at + 1 < s.size() ? s[at + 1] : QChar();
        if (isPlaceholder(c)) {
            if (inSuffix || section.scientific)
                return false;
            section.placeholders = true;
            if (inDecimals) {
                ++section.decimalsMax;
                // A 0 also makes the # places before it mandatory: .#0 has a minimum of 2, not 1.
                if (c == u'0')
                    section.decimalsMin = section.decimalsMax;
            } else if (c == u'0') {
                ++section.integerZeros;
            }
        } else if (c == u'.' && !inSuffix && !inDecimals
                   && (section.placeholders || isPlaceholder(next))) {
            // A point before any digit counts only if a placeholder follows it directly, as in
            // .00; elsewhere in the prefix it is ordinary text.
            inDecimals = true;
            section.placeholders = true;
        } else if (c == u',' && section.placeholders && !inDecimals && !inSuffix) {
            // The comma in #,##0 has a placeholder after it and turns on grouping; the one in "0,"
            // has none.
            if (!isPlaceholder(next))
                return false;  // scaling by thousands
            section.grouping = true;
        } else if ((c == u'E' || c == u'e') && section.placeholders && !inSuffix
                   && (next == u'+' || next == u'-')) {
            // Reads the whole exponent here. For 0.00E+00, k stops behind the last two zeros,
            // which gives exponentDigits 2, and skipTo keeps those zeros from being counted as
            // decimals.
            section.scientific = true;
            section.exponentPlus = next == u'+';
            qsizetype k = at + 2;
            while (k < s.size() && s[k] == u'0')
                ++k;
            section.exponentDigits = int(k - at - 2);
            if (section.exponentDigits == 0)
                return false;
            skipTo = k;
            inSuffix = false;
        } else if (c == u'%') {
            // The sign has two effects: showNumber() multiplies by 100, and the character itself
            // is kept as text at its place in the prefix or suffix.
            section.percent = true;
            literal(text);
        } else if (c == u'?' || c == u'/' || c == u'@' || c == u',') {
            return false;  // fractions, aligned digits, text in a number
        } else {
            literal(text);
        }
        return true;
    });
    if (!ok)
        section.unsupported = true;
}

// General has to be tested first, since parseNumber() would take its letters for text to show. A
// single date letter or elapsed-time bracket makes the whole section a date.
Section parseSection(QStringView s)
{
    Section section;
    if (s.trimmed().compare(u"General", Qt::CaseInsensitive) == 0) {
        section.general = true;
        return section;
    }
    if (hasDateTokens(s))
        parseDate(s, section);
    else
        parseNumber(s, section);
    return section;
}

// A semicolon in quotes, in brackets or right after \, _ or * doesn't split. Even an empty code
// gives one section, which parse() needs for its call of front(). The views point into the
// caller's text and must not outlive it.
std::vector<QStringView> splitSections(QStringView code)
{
    std::vector<QStringView> sections;
    qsizetype start = 0;
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u';') {
            sections.push_back(code.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(code.mid(start));
    return sections;
}

// |value| rounded to `decimals` places, from its 15 significant digits as
// Excel keeps them: 310115198104115726 shows as 310115198104116000.
void fixedDigits(double value, int decimals, QString& integer, QString& fraction)
{
    const QString e = QString::number(std::fabs(value), 'e', 14);  // d.dddddddddddddde+XX
    const qsizetype ePos = e.indexOf(u'e');
    // Drops the point, leaving 15 bare digits. 1234.5 gives 123450000000000 with exponent 3, so
    // the first four digits are the integer part and the rest the fraction.
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exponent = e.mid(ePos + 1).toInt();
    if (exponent >= 0) {
        const qsizetype integerLength = exponent + 1;
        if (digits.size() < integerLength)
            digits += QString(integerLength - digits.size(), u'0');
        integer = digits.left(integerLength);
        fraction = digits.mid(integerLength);
    } else {
        integer = QStringLiteral("0");
        // Restores the zeros between the point and the first digit: 0.05 has exponent -2 and gets
        // one zero before its 5.
        fraction = QString(-exponent - 1, u'0') + digits;
    }
    if (fraction.size() > decimals) {
        // Rounds half up on the decimal digits, not on the binary value: 2.675 with two decimals
        // becomes 2.68, although the double nearest to 2.675 lies just below it.
        const bool up = fraction[decimals] >= u'5';
        fraction.truncate(decimals);
        if (up) {
            QString all = integer + fraction;
            // The carry runs left through the nines. 9.99 to one place has 99 here, which turns
            // into 00 and gets a 1 in front; the split below counts from the right, so 100 gives
            // 10 and 0.
            qsizetype k = all.size() - 1;
            for (; k >= 0 && all[k] == u'9'; --k)
                all[k] = u'0';
            if (k >= 0)
                all[k] = QChar(all[k].unicode() + 1);
            else
                all.prepend(u'1');
            integer = all.left(all.size() - decimals);
            fraction = all.right(decimals);
        }
    }
    if (fraction.size() < decimals)
        fraction += QString(decimals - fraction.size(), u'0');
    qsizetype lead = 0;
    while (lead + 1 < integer.size() && integer[lead] == u'0')
        ++lead;
    integer.remove(0, lead);
}

// Appends to `out` and expects a value that isn't negative: show() has removed the sign by then
// and, where one is needed, written it.
void showNumber(const Section& section, double value, QString& out)
{
    out += section.prefix;
    // An empty section ends here too: with 0;-0; a zero takes the empty third section and shows as
    // nothing.
    if (!section.placeholders) {
        out += section.suffix;
        return;
    }
    // Scaling has to come before the rounding: 0.1234 under 0.0% is rounded as 12.34 and shows as
    // 12.3%.
    if (section.percent)
        value *= 100;
    if (section.scientific) {
        const QString e = QString::number(std::fabs(value), 'e', section.decimalsMax);
        const qsizetype ePos = e.indexOf(u'e');
        QString mantissa = e.left(ePos);
        // Removes the zeros that only # places would hold: 1500 under 0.0#E+0 starts as 1.50 and
        // becomes 1.5E+3.
        while (section.decimalsMax > section.decimalsMin && mantissa.endsWith(u'0')
               && mantissa.size() - mantissa.indexOf(u'.') - 1 > section.decimalsMin)
            mantissa.chop(1);
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
        const int exponent = e.mid(ePos + 1).toInt();
        QString exponentText = QString::number(std::abs(exponent));
        if (exponentText.size() < section.exponentDigits)
            exponentText.prepend(QString(section.exponentDigits - exponentText.size(), u'0'));
        out += mantissa;
        out += u'E';
        // A negative exponent gets its minus under both E+ and E-; the pattern's sign only decides
        // whether a positive one gets a plus.
        if (exponent < 0)
            out += u'-';
        else if (section.exponentPlus)
            out += u'+';
        out += exponentText;
        out += section.suffix;
        return;
    }
    QString integer, fraction;
    fixedDigits(value, section.decimalsMax, integer, fraction);
    // Under 0.0## the value 1.5 comes back as 500 and is cut to 5; the minimum of 1 stops it
    // there.
    while (fraction.size() > section.decimalsMin && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Without a 0 before the point a lone zero isn't shown, so 0.5 under #.## becomes .5.
    if (integer == u"0" && section.integerZeros == 0)
        integer.clear();
    // Padding comes before grouping so that the commas also fall among the added zeros: 5 under
    // 0,000 becomes 0005 and then 0,005.
    if (integer.size() < section.integerZeros)
        integer.prepend(QString(section.integerZeros - integer.size(), u'0'));
    if (section.grouping) {
        // Works from the right, so an inserted comma doesn't move the places still to come:
        // 1234567 gets one at 4, then one at 1. Stopping at 0 avoids a leading comma.
        for (qsizetype k = integer.size() - 3; k > 0; k -= 3)
            integer.insert(k, u',');
    }
    out += integer;
    if (!fraction.isEmpty() || section.decimalsMin > 0)
        out += u'.' + fraction;
    out += section.suffix;
}

// Pads with zeros to at least `width` digits and never cuts: 7 with width 2 gives 07, 123 stays
// 123.
void appendNumber(QString& out, int value, int width)
{
    const QString digits = QString::number(value);
    if (digits.size() < width)
        out += QString(width - digits.size(), u'0');
    out += digits;
}

// Appends the date to `out`, or returns false before it has appended anything.
bool showDate(const Section& section, double serial, bool date1904, QString& out)
{
    // Excel shows ##### for these.
    if (!(serial >= 0 && serial < 2958466))
        return false;
    // Both settings are needed before the first token is shown: the fraction's width sets the
    // rounding, and an AM/PM marker usually stands after the hour it affects.
    int fractionDigits = 0;
    bool twelveHours = false;
    for (const Token& token : section.tokens) {
        if (token.type == Type::Fraction)
            fractionDigits = token.width;
        if (token.type == Type::AmPm || token.type == Type::AP || token.type == Type::CnAmPm)
            twelveHours = true;
    }
    qint64 scale = 1;
    for (int k = 0; k < fractionDigits; ++k)
        scale *= 10;
    // Rounds once, to the smallest unit shown, and takes every field from that integer so that
    // carries reach all of them. Under h:mm:ss, 0.999999 is 86399.9136 seconds, which rounds to
    // 86400: the next day at 0:00:00, not 23:59:60.
    const auto units = qint64(std::llround(serial * 86400.0 * double(scale)));
    const qint64 totalSeconds = units / scale;
    const int fraction = int(units % scale);
    const qint64 days = totalSeconds / 86400;
    const int secondOfDay = int(totalSeconds % 86400);
    int year = 0, month = 0, day = 0, weekday = 0;
    if (!date1904 && days <= 60) {
        // Excel's 1900 system counts 1900-02-29, which never was, and shows
        // the day before 1900-01-01 as 1900-01-00.
        year = 1900;
        // Serial 31 is 31 January, 59 is 28 February and 60 the extra 29 February.
        month = days <= 31 ? 1 : 2;
        day = int(days <= 31 ? days : days - 31);
        // Serial 1 gives 7, a Sunday, and serial 60 gives 3, a Wednesday. Serial 61, handled by
        // QDate below, is Thursday 1 March, so the weekdays run on without a break.
        weekday = int((days + 5) % 7) + 1;  // 1900-01-01 was a Monday for Excel
    } else {
        // Serials above 60 include the extra day, so counting from 30 December 1899 brings them
        // back to the real calendar: 61 becomes 1 March 1900.
        const QDate date = date1904 ? QDate(1904, 1, 1).addDays(days)
                                    : QDate(1899, 12, 30).addDays(days);
        year = date.year();
        month = date.month();
        day = date.day();
        weekday = date.dayOfWeek();
    }
    // Still reachable after the range check: serials of the 1904 system lie about four years
    // later, and the last moment of 9999 can round up into the next year.
    if (year > 9999)
        return false;
    const int hour = secondOfDay / 3600;
    const int minute = secondOfDay / 60 % 60;
    const int second = secondOfDay % 60;
    // Hours 0 and 12 both show as 12, and 13 as 1.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const int shownHour = twelveHours ? hour12 : hour;
    for (const Token& token : section.tokens) {
        switch (token.type) {
        case Type::Literal: out += token.literal; break;
        case Type::Year2: appendNumber(out, year % 100, 2); break;
        case Type::Year4: appendNumber(out, year, 4); break;
        case Type::Month: appendNumber(out, month, 1); break;
        case Type::Month2: appendNumber(out, month, 2); break;
        case Type::MonthAbbr: out += QStringView(kMonthNames[size_t(month - 1)]).left(3); break;
        case Type::MonthName: out += QStringView(kMonthNames[size_t(month - 1)]); break;
        case Type::MonthLetter: out += QStringView(kMonthNames[size_t(month - 1)]).left(1); break;
        case Type::Day: appendNumber(out, day, 1); break;
        case Type::Day2: appendNumber(out, day, 2); break;
        case Type::DayAbbr: out += QStringView(kDayNames[size_t(weekday - 1)]).left(3); break;
        case Type::DayName: out += QStringView(kDayNames[size_t(weekday - 1)]); break;
        case Type::CnDayAbbr: out += QChar(kCnDays[size_t(weekday - 1)]); break;
        case Type::CnDayName: out += u"星期"; out += QChar(kCnDays[size_t(weekday - 1)]); break;
        case Type::Hour: appendNumber(out, shownHour, 1); break;
        case Type::Hour2: appendNumber(out, shownHour, 2); break;
        case Type::Minute: appendNumber(out, minute, 1); break;
        case Type::Minute2: appendNumber(out, minute, 2); break;
        case Type::Second: appendNumber(out, second, 1); break;
        case Type::Second2: appendNumber(out, second, 2); break;
        // The leading zeros matter here: 5 hundredths have to show as .05.
        case Type::Fraction: out += u'.'; appendNumber(out, fraction, token.width); break;
        // Elapsed values count from serial 0 and include whole days: 1.5 under [h]:mm shows as
        // 36:00.
        case Type::ElapsedHours: out += QString::number(totalSeconds / 3600).rightJustified(token.width, u'0'); break;
        case Type::ElapsedMinutes: out += QString::number(totalSeconds / 60).rightJustified(token.width, u'0'); break;
        case Type::ElapsedSeconds: out += QString::number(totalSeconds).rightJustified(token.width, u'0'); break;
        case Type::AmPm: out += hour < 12 ? u"AM" : u"PM"; break;
        case Type::AP: out += hour < 12 ? u"A" : u"P"; break;
        case Type::CnAmPm: out += hour < 12 ? u"上午" : u"下午"; break;
        }
    }
    return true;
}

}  // namespace

// Fifteen significant digits hide the binary rounding tail, so 0.1 + 0.2 shows as 0.3. Very large
// and very small values switch to an exponent, written with a capital E as in 1E+20.
QString generalNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0)
        text[e] = u'E';
    return text;
}

// Returns a null string for an id that isn't in the table, such as 5.
QString NumberFormat::builtinCode(int id)
{
    for (const Builtin& builtin : kBuiltins) {
        if (builtin.id == id)
            return QString::fromUtf16(builtin.code);
    }
    return QString();
}

NumberFormat NumberFormat::unknown(int id)
{
    NumberFormat format;
    format.kind_ = Class::Unsupported;
    format.code_ = QStringLiteral("numFmtId %1").arg(id);
    return format;
}

// The kind comes from the first section alone. A later section can still be unsupported or of
// another type, so show() checks the one it picks again.
NumberFormat NumberFormat::parse(const QString& code)
{
    NumberFormat format;
    format.code_ = code;
    if (code.trimmed() == u"@") {
        format.kind_ = Class::Text;
        return format;
    }
    auto sections = std::make_shared<std::vector<Section>>();
    for (QStringView part : splitSections(code))
        sections->push_back(parseSection(part));
    const Section& first = sections->front();
    format.kind_ = first.unsupported ? Class::Unsupported
                   : first.general   ? Class::General
                   : first.date      ? Class::Date
                                     : Class::Number;
    format.sections_ = std::move(sections);
    return format;
}

// Returns false, with `out` left empty, when the value can't be shown under this format.
bool NumberFormat::show(double value, bool date1904, QString& out) const
{
    out.resize(0);
    if (kind_ == Class::Unsupported)
        return false;
    // A format that was never parsed has no sections and shows its values like General.
    if (kind_ == Class::Text || !sections_ || !std::isfinite(value)) {
        out = generalNumber(value);
        return true;
    }
    const auto& sections = *sections_;
    const Section* section = &sections[0];
    bool sign = false;
    if (value < 0) {
        if (sections.size() >= 2) {
            section = &sections[1];
            // The second section brings its own marks for a negative value, so it gets the
            // magnitude: -5 under 0.0;(0.0) shows as (5.0).
            value = -value;
        } else if (!section->date) {
            // A date keeps its negative value here, which makes showDate() refuse it.
            sign = true;
            value = -value;
        }
    } else if (value == 0 && sections.size() >= 3) {
        section = &sections[2];
    }
    if (section->unsupported)
        return false;
    if (section->date)
        return showDate(*section, value, date1904, out);
    if (section->general) {
        out = generalNumber(sign ? -value : value);
        return true;
    }
    // The minus goes before the prefix, so -5 under "¥"0 shows as -¥5.
    if (sign)
        out += u'-';
    showNumber(*section, value, out);
    return true;
}

}  // namespace sheet::detail
