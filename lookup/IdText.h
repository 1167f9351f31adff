#pragma once

#include "platform/Text.h"

// The typed ID number without the blanks around it: ASCII spaces, tabs and the
// full-width space that Chinese input methods type. Whole characters only, so
// a byte of a two-byte character is never cut off.
TextView trimBlanks(TextView typed);
