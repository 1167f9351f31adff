// fuzz_text: the text codec and the ID box's blank trimming on any bytes.
//
// The input is read twice:
//  - as a Text (GBK/GB18030 bytes, valid or not): fromText must cope with
//    anything, toText(fromText(x)) must be a valid Text (no NUL), and
//    trimBlanks must return a part of its input that starts and ends on
//    character boundaries and cuts off only blanks: characters that the codec
//    reads as one of blankCharacters();
//  - as UTF-16 code units (little-endian pairs of bytes; an odd last byte is
//    ignored): toText must give a valid Text, and fromText must bring every
//    character back, less the NULs that toText drops; a lone surrogate comes
//    back as '?', which is how toText stands in for it.

#include "FuzzSupport.h"

#include "lookup/IdText.h"
#include "platform/Text.h"
#include "platform/TextCodec.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decoded rather than compared with the blanks' bytes, as trimBlanks does, so
// that the two ways of telling a blank are checked against each other.
bool isBlank(TextView character)
{
    const QString unicode = textcodec::fromText(character);
    return unicode.size() == 1 && isBlankCharacter(unicode.front().unicode());
}

// The length of the well-formed GB18030 character at `at`, or 0 when the
// bytes there form none. Independent of the program's characterLength, so
// that on valid text the two are checked against each other.
size_t gb18030Length(TextView text, size_t at)
{
    const auto byte = [&](size_t i) { return text.byteAt(i); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80)
        return 1;
    if (b0 == 0x80 || b0 == 0xFF || at + 1 >= text.size())
        return 0;
    const unsigned char b1 = byte(at + 1);
    if ((b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFE))
        return 2;
    if (b1 >= 0x30 && b1 <= 0x39 && at + 3 < text.size()) {
        const unsigned char b2 = byte(at + 2);
        const unsigned char b3 = byte(at + 3);
        if (b2 >= 0x81 && b2 <= 0xFE && b3 >= 0x30 && b3 <= 0x39)
            return 4;
    }
    return 0;
}

// Character boundaries of `text` as the program splits it; and whether the
// text is well-formed GB18030, in which case the split must be GB18030's own.
std::vector<size_t> boundaries(TextView text, bool& wellFormed)
{
    std::vector<size_t> starts;
    wellFormed = true;
    for (size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const size_t length = characterLength(text, at);
        if (length == 0 || at + length > text.size())
            fuzzsupport::failCheck("characterLength runs past the text or stands still");
        const size_t strict = gb18030Length(text, at);
        if (strict == 0)
            wellFormed = false;
        else if (wellFormed && strict != length)
            fuzzsupport::failCheck("characterLength splits well-formed GB18030 differently");
        at += length;
    }
    starts.push_back(text.size());
    return starts;
}

void checkTrim(TextView typed)
{
    const TextView trimmed = trimBlanks(typed);
    bool wellFormed = false;
    const std::vector<size_t> starts = boundaries(typed, wellFormed);
    const auto isBoundary = [&](size_t offset) {
        return std::binary_search(starts.begin(), starts.end(), offset);
    };
    const auto allBlank = [&](size_t from, size_t to) {
        for (size_t k = 0; k + 1 < starts.size(); ++k)
            if (starts[k] >= from && starts[k] < to &&
                !isBlank(typed.substr(starts[k], starts[k + 1] - starts[k])))
                return false;
        return true;
    };

    if (trimmed.empty()) {
        if (!allBlank(0, typed.size()))
            fuzzsupport::failCheck("trimBlanks dropped a text that is not all blanks");
        return;
    }
    if (trimmed.data() < typed.data() || trimmed.size() > typed.size() ||
        trimmed.data() + trimmed.size() > typed.data() + typed.size())
        fuzzsupport::failCheck("trimBlanks returned a view outside its input");
    const size_t begin = static_cast<size_t>(trimmed.data() - typed.data());
    const size_t end = begin + trimmed.size();
    if (!isBoundary(begin) || !isBoundary(end))
        fuzzsupport::failCheck("trimBlanks split a character");
    if (!allBlank(0, begin) || !allBlank(end, typed.size()))
        fuzzsupport::failCheck("trimBlanks cut off something that is not a blank");
    const size_t firstLength = characterLength(typed, begin);
    const auto last = std::upper_bound(starts.begin(), starts.end(), end - 1) - 1;
    if (isBlank(typed.substr(begin, firstLength)) || isBlank(typed.substr(*last, end - *last)))
        fuzzsupport::failCheck("trimBlanks left a blank at an end");
}

void checkBytes(const uint8_t* data, size_t size)
{
    const TextView text =
        TextView::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    const QString unicode = textcodec::fromText(text);
    const Text back = textcodec::toText(unicode);
    if (back.bytes().find('\0') != std::string_view::npos)
        fuzzsupport::failCheck("toText(fromText(bytes)) holds a NUL");
    checkTrim(text);
}

void checkUnits(const uint8_t* data, size_t size)
{
    std::vector<char16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // Built unit by unit: QString::fromUtf16 would read a leading FEFF or
    // FFFE as a byte order mark, and the input is to be taken as it is.
    const QString unicode(reinterpret_cast<const QChar*>(units.data()),
                          static_cast<qsizetype>(units.size()));

    // NULs go first, so a high and a low surrogate with only NULs between
    // them come back as the pair they then form.
    std::vector<char16_t> kept;
    for (const char16_t u : units)
        if (u != 0)
            kept.push_back(u);
    QString expected;
    bool loneSurrogate = false;
    for (size_t i = 0; i < kept.size(); ++i) {
        const char16_t u = kept[i];
        if (isHighSurrogate(u) && i + 1 < kept.size() && isLowSurrogate(kept[i + 1])) {
            expected += QChar(u);
            expected += QChar(kept[++i]);
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            expected += QChar(u'?');
            loneSurrogate = true;
        } else if (fuzzsupport::lacksGb18030Bytes(u)) {
            expected += QChar(u'?');
        } else {
            expected += QChar(u);
        }
    }

    const Text text = textcodec::toText(unicode);
    if (text.bytes().find('\0') != std::string_view::npos)
        fuzzsupport::failCheck("toText gave a Text with a NUL");
    const QString back = textcodec::fromText(text);
    if (back != expected) {
        std::fprintf(stderr, "in  (%lld units):", static_cast<long long>(unicode.size()));
        for (const QChar c : unicode.first(std::min<qsizetype>(unicode.size(), 16)))
            std::fprintf(stderr, " %04X", c.unicode());
        std::fprintf(stderr, "\nout (%lld units):", static_cast<long long>(back.size()));
        for (const QChar c : back.first(std::min<qsizetype>(back.size(), 16)))
            std::fprintf(stderr, " %04X", c.unicode());
        std::fprintf(stderr, "\n");
        fuzzsupport::failCheck(loneSurrogate
                                   ? "a text with a lone surrogate did not come back with '?' for it"
                                   : "a text without lone surrogates did not survive toText/fromText");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkBytes(data, size);
    checkUnits(data, size);
    return 0;
}
