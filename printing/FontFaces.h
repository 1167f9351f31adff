#pragma once

#include "platform/Text.h"

#include <QFont>

// Turns the face names the ticket asks for into installed fonts. The names are
// mapped to explicit families rather than left to fontconfig, which resolves
// them to a Latin sans and lets Qt pick Japanese glyph shapes for the Chinese.
// Song and Kai come from TrueType faces, with Noto CJK after them for the rare
// characters they lack; bold is Noto Sans CJK's own bold, since the TrueType
// bold sans has no bold font and a PDF would show it regular.
namespace fontfaces {

// A font of the face, with its em `pixelSize` device pixels tall.
QFont ticketFont(TextView face, int pixelSize);

// The font the window's controls are drawn with.
QFont windowFont();

}  // namespace fontfaces
