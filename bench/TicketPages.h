#pragma once

#include <QString>

// The pages the batch floor draws, written out before it runs: for each of
// the first N benchmark candidates, the ticket's lines as the ticket page
// lays them out today, and for each run of lines the font families and weight
// the ticket's face resolves to. The floor then needs nothing of ours, only
// this file and Qt. Lines, tab-separated:
//   P                          a new page
//   F families weight pixels   a font: families joined by ',', em in 1200 dpi pixels
//   T x y text                 a line at (x, y) in page units of 0.1 mm
//   I x y width height id      the photo frame, where the ticket printed with
//                              photos puts the photo of the candidate of this
//                              ID number (the last line of a page)
bool writeTicketPages(const QString& path, long long candidates);
