/*
 * Cuts the blanks off both ends of a typed ID while the text stays in its own encoding. The UTF-16
 * list is turned into encoded characters once, and the trim compares each character of the input
 * with those. The input is walked from front to back a single time, noting where the kept part
 * starts and ends.
 */
#include "lookup/IdText.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr char16_t kBlanks[] = {
    u' ',      u'\t',     u'\r',     u'\n',     u'\u00A0', u'\u3000',
    u'\u2000', u'\u2001', u'\u2002', u'\u2003', u'\u2004', u'\u2005',
    u'\u2006', u'\u2007', u'\u2008', u'\u2009', u'\u200A', u'\u200B',
    u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\uFEFF', u'\u200E',
    u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E',
};

// The blanks' own bytes, made once.
const std::vector<Text>& encodedBlanks()
{
    static const std::vector<Text> blanks = [] {
        std::vector<Text> encoded;
        for (const char16_t blank : kBlanks)
            encoded.push_back(textcodec::toText(std::u16string_view(&blank, 1)));
        return encoded;
    }();
    return blanks;
}

bool isBlank(TextView character)
{
    // Most characters of an ID are digits: no need to look them up.
    if (character.size() == 1 && character.byteAt(0) > ' ')
        return false;
    const auto& blanks = encodedBlanks();
    return std::any_of(blanks.begin(), blanks.end(),
                       [character](const Text& blank) { return character == blank; });
}

}  // namespace

std::span<const char16_t> blankCharacters() { return kBlanks; }

bool isBlankCharacter(char16_t character)
{
    return std::find(std::begin(kBlanks), std::end(kBlanks), character) != std::end(kBlanks);
}

TextView trimBlanks(TextView typed)
{
    // Starting with begin at the far end and end at 0 makes an empty or all-blank text fail the
    // last test and return an empty view.
    size_t begin = typed.size();
    size_t end = 0;
    for (size_t at = 0; at < typed.size();) {
        const size_t length = characterLength(typed, at);
        if (!isBlank(typed.substr(at, length))) {
            // Two spaces, "12" and a space: begin stays at 2, end moves to 3 and then 4, so
            // substr(2, 2) remains.
            begin = std::min(begin, at);
            end = at + length;
        }
        at += length;
    }
    return begin < end ? typed.substr(begin, end - begin) : TextView();
}
