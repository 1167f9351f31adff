#pragma once

#include <QString>

// The ID number as papers that lie open all day show it (sign-in sheets, desk
// cards): the birth date is hidden, characters 7-14 of an 18-character number
// (310115********5726), 7-12 of an old 15-character one; of any other text
// everything but its last four characters.
QString maskedIdNumber(const QString& idNumber);
