#pragma once

#include <QStringView>

// A spreadsheet opening a CSV takes a cell that begins with "=", "+", "-" or
// "@" for a formula (and one that begins with a tab or a CR for one after its
// blank), so a name such as =HYPERLINK(...) would become a live link. The
// writer puts an apostrophe before such a cell, which a spreadsheet shows and
// keeps as text; the reader takes exactly one off again. A value that itself
// begins with apostrophes before such a character gets one more, so every
// value reads back as it was written.
namespace sheet::detail {

inline bool startsLikeFormula(QStringView cell)
{
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u'\'')
        ++i;
    if (i == cell.size())
        return false;
    switch (cell[i].unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r':
        return true;
    default:
        return false;
    }
}

// True when the writer put the cell's first apostrophe there.
inline bool hasFormulaGuard(QStringView cell)
{
    return cell.startsWith(u'\'') && startsLikeFormula(cell);
}

}  // namespace sheet::detail
