#pragma once

#include <QString>

class QIODevice;

// A step over a PDF that Qt's PDF engine wrote with its fonts embedded, so the
// text layer survives print queues that pass the page through cairo.
//
// Qt copies the whole `name` table of the original font into each TrueType
// subset it embeds. cairo, which print queues use to turn a PDF into
// PostScript, splits a CJK subset into two fonts and names both from that
// table; Ghostscript behind the queue then keeps only one of two same-named
// fonts as text, and the lines in the other lose their text. Without the table
// cairo gives each part a name of its own. A PDF reader needs nothing from it,
// and the PDF gets smaller.
//
// The page is not touched: every glyph, position and stroke stays as Qt wrote it.
namespace pdffontmend {

// Reads the PDF at `in` and writes the mended PDF into `out`, an open device.
// On failure `error` says why, and what was written to `out` is no PDF.
bool mendPdf(const QString& in, QIODevice& out, QString* error);

// The same into the file `out`, which may be the same path as `in`. `out` is replaced in one step once it is complete and synced, and
// is readable by its owner only. On failure `out` is left as it was and
// `error` says why.
bool mendPdfFile(const QString& in, const QString& out, QString* error);

// Loads the font step's module (see PdfFontMendLoader.cpp) on a thread of its
// own and returns at once, so that the first mend does not wait for it: for a
// print that is about to be drawn. The module is loaded once either way.
void preload();

}  // namespace pdffontmend
