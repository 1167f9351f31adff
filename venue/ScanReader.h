#pragma once

#include "lookup/CandidateLookup.h"
#include "register/RecordStore.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a scan at the door names. Card readers and barcode scanners type a
// number and Enter; some type more (name, address), the fields separated by
// commas, tabs or spaces. The scan names whom its first token naming a
// candidate names: a whole token that is an ID number or an admission number
// of the register. A token is never cut to find a number inside it.
struct ScanReading {
    enum class Kind {
        Empty,            // nothing but blanks and separators: no scan at all
        IdNumber,         // `candidates` holds the one
        AdmissionNumber,  // `candidates` holds the one
        SharedNumber,     // an admission number several candidates hold: all of them
        Nobody,           // no token names a candidate of the register
    };
    Kind kind = Kind::Empty;
    // The token taken; for Nobody, what was read (its first token, cut
    // short when long) with every run of digits that could be an ID masked.
    // Never the reader's whole line.
    QString taken;
    std::vector<FoundCandidate> candidates;
};

// The tokens of a scan, in order: split at commas (also full-width ones,
// "，" and "、"), semicolons and every blank the search box trims.
QStringList scanTokens(const QString& scan);

// The text with each run of seven digits or more (an ID's final X counted
// in) masked as the sheets mask an ID number: a stray character stuck to an
// ID never shows the ID whole.
QString maskedDigitRuns(const QString& text);

ScanReading readScan(RecordStore& store, const QString& scan);
