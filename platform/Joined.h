#pragma once

#include <string>
#include <string_view>
#include <type_traits>

// Texts and whole numbers run together into one std::string, each appended
// in turn: joined("f", 3, " BLOB") is "f3 BLOB".
//
// Not "f" + std::to_string(3): with a temporary string right of the +,
// libstdc++ inserts the left side into that string's front, and g++ 12 at
// -O3 (a Release build) takes the insert for an overlapping copy, a false
// -Wrestrict that our builds treat as an error.
namespace joining {

inline void append(std::string& to, std::string_view part) { to.append(part); }
inline void append(std::string& to, char part) { to.push_back(part); }
template <typename Number, std::enable_if_t<std::is_integral_v<Number> && !std::is_same_v<Number, bool>, bool> = true>
void append(std::string& to, Number number)
{
    to.append(std::to_string(number));
}

}  // namespace joining

template <typename... Parts>
std::string joined(const Parts&... parts)
{
    std::string text;
    (joining::append(text, parts), ...);
    return text;
}
