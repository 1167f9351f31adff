#pragma once

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

// Made-up candidates for the tests that import a register through the tool
// and read back what it prints: numbers that pass the tool's own checks and
// names and times as a sheet from an authority has them.

// The 17 digits followed by the check character the ID number must end in.
inline QString withCheckCharacter(const QString& digits)
{
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int d = 0; d < 17; ++d)
        sum += (digits[d].unicode() - u'0') * kWeights[d];
    return digits + QChar(u"10X98765432"[sum % 11]);
}

// The i-th of many made-up ID numbers, each with its right check character.
// Unique for i below 50,000: the year and the serial number both vary.
inline QString madeUpId(int i)
{
    return withCheckCharacter(QStringLiteral("110105%1%2%3")
                                  .arg(1950 + i % 50)
                                  .arg(QStringLiteral("0101"))
                                  .arg(i / 50 % 1000, 3, 10, QChar(u'0')));
}

inline QString madeUpName(int i)
{
    return QString(QStringView(u"赵钱孙李周吴郑王冯陈")[i % 10]) + QStringView(u"一二三四五六七八九十")[i / 10 % 10] +
           QStringLiteral(u"明");
}

// As long as a name may be: 32 characters, 64 bytes.
inline const QString kLongName =
    QStringLiteral(u"阿依古丽·买买提艾尼瓦尔古丽娜扎尔巴依尔江阿不都热合曼尼加提").left(32);
inline const QString kMorning = QStringLiteral("2026-06-07 09:00-11:00");
inline const QString kAfternoon = QStringLiteral("2026-06-07 14:00-16:00");

// An ID number as every print shows it: the region and the last four only.
inline QString maskedAsExpected(const QString& id) { return id.left(6) + QStringLiteral("********") + id.right(4); }

// The admission numbers ("KSZX-03-17") in a print's text, in the order they stand.
inline QStringList admissionNumbersIn(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("[A-Z]{4}-\\d\\d-\\d\\d"));
    QStringList found;
    for (auto match = number.globalMatch(text); match.hasNext();)
        found << match.next().captured();
    return found;
}
