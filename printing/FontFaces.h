#pragma once

#include "platform/Text.h"

#include <QFont>

// Turns the face names the ticket asks for into installed fonts. The names are
// mapped to explicit families rather than left to fontconfig, which resolves
// them to a Latin sans and lets Qt pick Japanese glyph shapes for the Chinese.
// The TrueType faces come first because they give the PDF a clean text layer;
// Noto CJK follows for the rare characters they lack.
namespace fontfaces {

// A font of the face, with its em `pixelSize` device pixels tall.
QFont ticketFont(TextView face, int pixelSize);

// True for a bold face whose family has no bold font file: on paper, where
// glyphs are drawn as outlines, it has to be thickened by hand.
bool needsEmboldening(TextView face);

// The font the window's controls are drawn with.
QFont windowFont();

}  // namespace fontfaces
