#pragma once

#include "platform/Clock.h"
#include "platform/Text.h"

#include <QString>

#include <optional>
#include <vector>

// What the register accepts of one candidate, and what it only warns about:
// the one set of rules for an import and for checking a register.

enum class Column { Name, IdNumber, AdmissionNumber, ExamTime, Remarks };
inline constexpr int kColumnCount = 5;

// The column's header name as the register names the field.
QString columnName(Column column);

// One value as it came: its text, and how the sheet stored it.
struct IncomingValue {
    // FormulaError: the cached result of a failed formula ("#N/A"), in text.
    // Uncalculated: a formula whose result the file does not hold.
    enum class Stored { Text, Number, Date, Unshowable, FormulaError, Uncalculated };
    QString text;     // as the sheet shows it
    Stored stored = Stored::Text;
};

// What a check found in one value. A front end says where it is (the sheet's
// row and column, the register's record) and puts describe()'s words after it.
struct Finding {
    enum class Severity { Warning, Refusal };
    enum class Kind {
        Empty,                  // a value that must be there is not
        ControlCharacter,       // a line break, a tab
        NotGb18030,             // a character the register cannot hold
        TooLong,                // count: its bytes in the register
        StoredAsNumber,         // the sheet kept a number: digits or leading zeros lost
        FullWidthFolded,        // full-width characters made half-width
        LowercaseX,             // an ID's last x made X
        NotEighteenCharacters,  // count: the ID's characters
        BadCheckCharacter,
        ImpossibleBirthDate,    // no such day, before 1900 or after today
        NoRoomOrSeat,           // the admission number gives none
        DateNotShowable,        // an exam time the sheet keeps as a date it cannot show
        RepeatedInSheet,        // count: the sheet row that had it first
        RepeatedInRegister,     // count: the register's record that had it first
        FormulaError,           // value: the error a formula gave ("#N/A")
        NeverCalculated,        // a formula the file holds no result of
        StartsLikeFormula,      // a name a spreadsheet would run: "=", "+", "-" or "@" first
        ApostropheRemoved,      // an ID typed as '110105...: the apostrophe taken off
        FormulaTextUnwrapped,   // an ID written as ="110105...": the ID taken out
        BytesNotGb18030,        // a register's value that is no GB18030 text; value: its bytes in hex
    };
    Severity severity;
    Column column;
    Kind kind;
    QString value;        // as checked: trimmed, folded; empty when there is none
    long long count = 0;  // what the kind says it is
};

// The finding in words for the user: the value and what to do about it.
QString describe(const Finding& finding);

struct CheckedCandidate {
    std::vector<Text> values;  // the five values as the register keeps them
    std::vector<Finding> findings;
    bool refused() const;
};

// Trims, folds and checks one candidate's five values, in field order. A
// birth date after `today` is no birth date.
CheckedCandidate checkCandidate(const std::vector<IncomingValue>& values, const CalendarDate& today);

// The blanks a pasted ID carries, taken off both ends.
QString trimmedValue(const QString& value);

// True for 17 digits and a digit or X whose check character is right.
bool hasValidCheckCharacter(const QString& idNumber);
