#pragma once

#include "platform/Text.h"

#include <QString>

#include <cstddef>
#include <string_view>

// The one place where Unicode meets the program's GB18030 texts: the window's
// strings, the sources' own literals, sheets and file names. GB18030 gives
// every GBK character exactly its GBK bytes and still carries the characters
// GBK lacks (rare name characters) through a round trip instead of '?'.
namespace textcodec {

// NUL characters are dropped, so the result is a valid Text for any input.
// A lone surrogate becomes '?'.
Text toText(const QString& unicode);
Text toText(std::u16string_view unicode);

// True when every character has GB18030 bytes (no lone surrogate, none of the
// private-use code points glibc's table lacks) and none is NUL.
bool encodable(const QString& unicode);

// Bytes that are not valid GB18030 come back as U+FFFD.
QString fromText(TextView text);

// True when `text` is valid GB18030 throughout: fromText() then gives every
// character back, with no U+FFFD standing in for bytes.
bool decodable(TextView text);

}  // namespace textcodec

// A fixed text of the program, written in the source as Unicode:
// gbk<u"姓名">() gives its bytes, made by the codec once, when first asked for.
template <std::size_t Size>
struct UnicodeLiteral {
    constexpr UnicodeLiteral(const char16_t (&literal)[Size])
    {
        for (std::size_t i = 0; i < Size; ++i)
            characters[i] = literal[i];
    }
    constexpr std::u16string_view view() const { return {characters, Size - 1}; }
    char16_t characters[Size];
};

template <UnicodeLiteral literal>
const Text& gbk()
{
    static const Text text = textcodec::toText(literal.view());
    return text;
}
