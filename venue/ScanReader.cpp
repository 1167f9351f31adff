#include "venue/ScanReader.h"

#include "lookup/IdText.h"
#include "platform/TextCodec.h"
#include "venue/MaskedId.h"

namespace {

// Shown and kept of a token that names nobody: enough to tell what the
// reader typed, not a whole line of it.
constexpr qsizetype kShownAtMost = 40;
// Fewer digits than this are a room, a seat, a year: shown as they are.
constexpr qsizetype kMaskedFrom = 7;

bool isSeparator(QChar character)
{
    const char16_t unit = character.unicode();
    return unit == u',' || unit == u'，' || unit == u'、' || unit == u';' || unit == u'；' ||
           isBlankCharacter(unit);
}

bool isDigit(QChar character) { return character >= u'0' && character <= u'9'; }

// An ID number typed by hand may end in a small x; the register holds the
// capital one the card prints.
QString withCapitalX(const QString& token)
{
    if (token.size() == 18 && token.back() == u'x') {
        for (qsizetype at = 0; at < 17; ++at)
            if (!isDigit(token[at]))
                return token;
        return token.left(17) + u'X';
    }
    return token;
}

}  // namespace

QStringList scanTokens(const QString& scan)
{
    QStringList tokens;
    QString current;
    for (const QChar character : scan) {
        if (isSeparator(character)) {
            if (!current.isEmpty())
                tokens << current;
            current.clear();
        } else {
            current += character;
        }
    }
    if (!current.isEmpty())
        tokens << current;
    return tokens;
}

QString maskedDigitRuns(const QString& text)
{
    QString masked;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        if (end > at && end < text.size() && (text[end] == u'X' || text[end] == u'x'))
            ++end;
        if (end == at) {
            masked += text[at++];
            continue;
        }
        const QString run = text.mid(at, end - at);
        masked += run.size() >= kMaskedFrom ? maskedIdNumber(run) : run;
        at = end;
    }
    return masked;
}

ScanReading readScan(RecordStore& store, const QString& scan)
{
    ScanReading reading;
    const QStringList tokens = scanTokens(scan);
    if (tokens.isEmpty())
        return reading;
    for (const QString& token : tokens) {
        const QString id = withCapitalX(token);
        if (std::optional<FoundCandidate> found = findCandidate(store, textcodec::toText(id))) {
            reading.kind = ScanReading::Kind::IdNumber;
            reading.taken = id;
            reading.candidates.push_back(std::move(*found));
            return reading;
        }
        AdmissionNumberMatch match = findByAdmissionNumber(store, textcodec::toText(token));
        if (match.found != AdmissionNumberMatch::Found::None) {
            reading.kind = match.found == AdmissionNumberMatch::Found::One ? ScanReading::Kind::AdmissionNumber
                                                                           : ScanReading::Kind::SharedNumber;
            reading.taken = token;
            reading.candidates = std::move(match.candidates);
            return reading;
        }
    }
    reading.kind = ScanReading::Kind::Nobody;
    const QString& first = tokens.front();
    // Masked before it is cut, so a cut never leaves an ID's digits unmasked.
    const QString masked = maskedDigitRuns(first);
    reading.taken = masked.size() > kShownAtMost ? masked.left(kShownAtMost) + u'…' : masked;
    return reading;
}
