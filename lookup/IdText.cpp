#include "lookup/IdText.h"

#include <algorithm>

namespace {

constexpr TextView kFullWidthSpace = "　";

bool isBlank(TextView character)
{
    return character == " " || character == "\t" || character == kFullWidthSpace;
}

}  // namespace

TextView trimBlanks(TextView typed)
{
    size_t begin = typed.size();
    size_t end = 0;
    for (size_t at = 0; at < typed.size();) {
        const size_t length = characterLength(typed, at);
        if (!isBlank(typed.substr(at, length))) {
            begin = std::min(begin, at);
            end = at + length;
        }
        at += length;
    }
    return begin < end ? typed.substr(begin, end - begin) : TextView();
}
