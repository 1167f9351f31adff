#pragma once

// Excel number formats, enough to show a cell as Excel on a Chinese system
// shows it: General, text (@), digit patterns (0 # , . % E+00) with literal
// text around them, and dates and times made of y m d h s tokens with
// AM/PM, 上午/下午, month and weekday names and elapsed [h] [m] [s]. Anything
// else (fractions, [DBNum1] numerals, conditions, system date formats,
// other calendars) is Unsupported: the caller is told rather than shown a
// guess.

#include <QString>

#include <memory>
#include <vector>

namespace sheet::detail {

class NumberFormat {
public:
    enum class Class { General, Text, Number, Date, Unsupported };

    // Parses a format code as written in styles.xml.
    static NumberFormat parse(const QString& code);
    // The code of a built-in numFmtId as Excel on a Chinese (zh-CN) system
    // shows it, or an empty string for an id without a known code.
    static QString builtinCode(int id);
    // The format of a numFmtId without a code of its own.
    static NumberFormat unknown(int id);

    Class kind() const { return kind_; }
    const QString& code() const { return code_; }

    // Writes into `out` how the value shows; false when this format cannot
    // show it (Unsupported, or a date before 1900 or after 9999).
    bool show(double value, bool date1904, QString& out) const;

    struct Token;
    struct Section;

private:
    Class kind_ = Class::General;
    QString code_;
    std::shared_ptr<const std::vector<Section>> sections_;
};

// Excel's General format: at most 15 significant digits, E notation for
// large and small numbers, as 3.10115198104116E+17.
QString generalNumber(double value);

}  // namespace sheet::detail
