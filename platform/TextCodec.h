#pragma once

#include "platform/Text.h"

#include <QString>

// The one place where the window's Unicode meets the program's GBK texts.
// GB18030 is used both ways: it gives every GBK character exactly its GBK bytes
// and still carries characters GBK lacks (rare name characters) through a round
// trip instead of turning them into '?'.
namespace textcodec {

// NUL characters are dropped, so the result is a valid Text for any input.
Text toText(const QString& unicode);

// Bytes that are not valid GB18030 come back as U+FFFD.
QString fromText(TextView text);

}  // namespace textcodec
