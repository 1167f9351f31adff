/*
 * Words the place of a reader's error as path:row:column, with the column in letters, and stores
 * it in the result.
 */
#include "sheet/SheetFailure.h"

#include <QDir>

namespace sheet {

QString columnName(int column)
{
    if (column < 0)
        return QString();
    QString name;
    // Letters have no zero, so one is taken off before each division: column 27 starts as 28,
    // gives B with 1 left, then A, hence AB.
    for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26)
        name.prepend(QChar(u'A' + (rest - 1) % 26));
    return name;
}

namespace detail {

void fail(SheetResult& result, SheetResult::Status status, const QString& path,
          const QString& what, int row, int column)
{
    QString where = QDir::toNativeSeparators(path);
    if (row > 0)
        where += u':' + QString::number(row);
    // A column without a row is left out of the message.
    if (row > 0 && column >= 0)
        where += u':' + columnName(column);
    result.status = status;
    result.message = where + QStringLiteral(": ") + what;
    result.reason = what;
    result.row = row;
    result.column = column;
}

SheetResult failure(SheetResult::Status status, const QString& path, const QString& what,
                    int row, int column)
{
    SheetResult result;
    fail(result, status, path, what, row, column);
    return result;
}

}  // namespace detail
}  // namespace sheet
