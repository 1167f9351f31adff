/*
 * Overwrites part of an ID number with as many asterisks, so its length stays the same.
 */
#include "venue/MaskedId.h"

#include <algorithm>

QString maskedIdNumber(const QString& idNumber)
{
    qsizetype from = 0;
    qsizetype count = 0;
    if (idNumber.size() == 18) {
        from = 6;
        count = 8;
    } else if (idNumber.size() == 15) {
        from = 6;
        count = 6;
    } else {
        // Text of four characters or fewer gives 0 and comes back unchanged.
        count = std::max<qsizetype>(0, idNumber.size() - 4);
    }
    QString masked = idNumber;
    masked.replace(from, count, QString(count, u'*'));
    return masked;
}
