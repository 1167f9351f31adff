#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TextView;

// A text of the register, the window or the ticket: GB18030 bytes, which are
// GBK's own bytes for every GBK character, never containing NUL. The empty
// text also stands for an absent one. Lengths and widths count bytes, so a
// Chinese character counts two (four for the few outside GBK).
//
// A type of its own, so that a UTF-8 string of the program cannot pass for
// one: texts are made by the codec (platform/TextCodec.h) or from bytes that
// are known to be GB18030, such as a register's stored values or ASCII.
class Text {
public:
    Text() = default;
    explicit inline Text(TextView view);

    static Text fromBytes(std::string_view bytes)
    {
        Text text;
        text.bytes_.assign(bytes);
        return text;
    }

    std::string_view bytes() const noexcept { return bytes_; }
    const char* data() const noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }

    inline Text& operator+=(TextView tail);

    bool operator==(const Text& other) const = default;
    auto operator<=>(const Text& other) const = default;

private:
    std::string bytes_;
};

// A text borrowed from a Text or from stored bytes; valid as long as they are.
class TextView {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    constexpr TextView() noexcept = default;
    TextView(const Text& text) noexcept : bytes_(text.bytes()) {}

    static constexpr TextView fromBytes(std::string_view bytes) noexcept
    {
        TextView view;
        view.bytes_ = bytes;
        return view;
    }

    constexpr std::string_view bytes() const noexcept { return bytes_; }
    constexpr const char* data() const noexcept { return bytes_.data(); }
    constexpr std::size_t size() const noexcept { return bytes_.size(); }
    constexpr bool empty() const noexcept { return bytes_.empty(); }
    constexpr unsigned char byteAt(std::size_t at) const
    {
        return static_cast<unsigned char>(bytes_[at]);
    }

    constexpr TextView substr(std::size_t from, std::size_t count = npos) const
    {
        return fromBytes(bytes_.substr(from, count));
    }
    // The first occurrence of a byte. GBK trail bytes take the values of
    // '@'..'~' too: for those, callers walk the characters instead.
    constexpr std::size_t find(char ascii, std::size_t from = 0) const noexcept
    {
        return bytes_.find(ascii, from);
    }

    friend constexpr bool operator==(TextView left, TextView right) noexcept
    {
        return left.bytes_ == right.bytes_;
    }
    friend constexpr auto operator<=>(TextView left, TextView right) noexcept
    {
        return left.bytes_ <=> right.bytes_;
    }

private:
    std::string_view bytes_;
};

inline Text::Text(TextView view) : bytes_(view.bytes()) {}

inline Text& Text::operator+=(TextView tail)
{
    bytes_.append(tail.bytes());
    return *this;
}

inline Text operator+(Text head, TextView tail)
{
    head += tail;
    return head;
}

// True when the byte opens a multi-byte GBK or GB18030 character.
constexpr bool isGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Bytes in the character that starts at `at`: one for ASCII, two for a GBK
// character, four for a GB18030 character outside GBK. A lead byte cut off at
// the end counts as one.
constexpr std::size_t characterLength(TextView text, std::size_t at)
{
    if (!isGbkLeadByte(text.byteAt(at)) || at + 1 >= text.size())
        return 1;
    const unsigned char second = text.byteAt(at + 1);
    const bool fourByte = second >= 0x30 && second <= 0x39 && at + 3 < text.size();
    return fourByte ? 4 : 2;
}
