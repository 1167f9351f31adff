/*
 * Gives each door verdict its display text, and tells whether a stored number is a verdict at all.
 */
#include "venue/Verdict.h"

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::NotHere:
        return QStringLiteral(u"不是本考点考生");
    case Verdict::AdmissionNumberShared:
        return QStringLiteral(u"准考证号不唯一");
    case Verdict::OtherSitting:
        return QStringLiteral(u"不是本场考试");
    case Verdict::AlreadyArrived:
        return QStringLiteral(u"已签到");
    case Verdict::WrongRoom:
        return QStringLiteral(u"考场不符");
    case Verdict::TooLate:
        return QStringLiteral(u"已过入场时间");
    case Verdict::Passed:
        return QStringLiteral(u"通过");
    case Verdict::NotSaved:
        return QStringLiteral(u"无法保存签到记录");
    case Verdict::Undone:
        return QStringLiteral(u"已撤销");
    }
    return {};
}

bool isVerdict(long long number)
{
    // The bounds are the first and last verdicts, so 1 to 9 pass and 0 or 10 fail; one added after
    // Undone must become the upper bound.
    return number >= static_cast<long long>(Verdict::NotHere) && number <= static_cast<long long>(Verdict::Undone);
}
