#pragma once

#include <string>
#include <string_view>

// A text of the register, the window or the ticket: GBK bytes (code page 936),
// never containing NUL. The empty string also stands for an absent text.
// Lengths and widths count bytes, so a Chinese character counts two.
using Text = std::string;
using TextView = std::string_view;

// True when the byte opens a two-byte GBK character.
inline bool isGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Bytes in the character that starts at `at`: one for ASCII, two for a GBK
// character, four for a GB18030 character outside GBK. A lead byte cut off at
// the end counts as one.
inline size_t characterLength(TextView text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (!isGbkLeadByte(byte(at)) || at + 1 >= text.size())
        return 1;
    const bool fourByte = byte(at + 1) >= 0x30 && byte(at + 1) <= 0x39 && at + 3 < text.size();
    return fourByte ? 4 : 2;
}
