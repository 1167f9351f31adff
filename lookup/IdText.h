#pragma once

#include "platform/Text.h"

#include <span>

// The characters that count as blanks around a typed, pasted or scanned ID
// number: ASCII space and tab, CR and LF, the full-width space that Chinese
// input methods type, the no-break and typographic spaces, and the invisible
// format characters a mail, a spreadsheet or a card reader leaves behind
// (zero-width space, byte order mark, direction marks and embeddings).
std::span<const char16_t> blankCharacters();
bool isBlankCharacter(char16_t character);

// The text without the blanks at either end. Whole characters only, so a byte
// of a multi-byte character is never cut off; blanks inside stay.
TextView trimBlanks(TextView typed);
