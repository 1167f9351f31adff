#pragma once

#include "venue/AbsentList.h"

#include <QString>

#include <vector>

class QIODevice;

// The list of the absent as a PDF, one room after another in the type of
// the sign-in sheets, for the command line and the chief's overview alike.
// `creator` names the program in the PDF's properties. False when the
// pages could not be drawn to their end.
bool drawAbsentPdf(QIODevice& draft, const std::vector<absent::Sitting>& sittings, const QString& creator,
                   int* pages);
