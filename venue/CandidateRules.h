#pragma once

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
    enum class Stored { Text, Number, Date, Unshowable };
    QString text;     // as the sheet shows it
    Stored stored = Stored::Text;
};

struct Finding {
    enum class Severity { Warning, Refusal };
    Severity severity;
    Column column;
    QString message;  // Chinese, naming the value and what to do
};

struct CheckedCandidate {
    std::vector<Text> values;  // the five values as the register keeps them
    std::vector<Finding> findings;
    bool refused() const;
};

// Trims, folds and checks one candidate's five values, in field order.
CheckedCandidate checkCandidate(const std::vector<IncomingValue>& values);

// The blanks a pasted ID carries, taken off both ends.
QString trimmedValue(const QString& value);

// True for 17 digits and a digit or X whose check character is right.
bool hasValidCheckCharacter(const QString& idNumber);
