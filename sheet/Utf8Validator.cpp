/*
 * Checks UTF-8 with a small state machine: a lead byte sets how many continuation bytes must
 * follow and the range of the first one, and each continuation byte is tested against that range.
 * After an invalid byte, later calls return false without reading anything.
 */
#include "sheet/Utf8Validator.h"

#include <cstdint>
#include <cstring>

namespace sheet::detail {

bool Utf8Validator::feed(QByteArrayView bytes)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = at + bytes.size();
    while (valid_ && at < end) {
        if (pending_ == 0) {
            // Mostly ASCII: eight bytes at a time.
            while (end - at >= 8) {
                std::uint64_t word;
                std::memcpy(&word, at, sizeof word);
                // The mask picks the top bit of each of the eight bytes, so zero means that all
                // are ASCII.
                if (word & 0x8080808080808080ULL)
                    break;
                at += 8;
            }
            if (at == end)
                break;
            const unsigned char lead = *at++;
            if (lead < 0x80)
                continue;
            low_ = 0x80;
            high_ = 0xBF;
            long_ = lead >= 0xE0;
            if (lead >= 0xC2 && lead <= 0xDF) {
                pending_ = 1;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                pending_ = 2;
                // The narrowed range applies to the next byte only: E0 80 fails here, while E0 A0
                // 80 passes because the range is widened again after A0.
                if (lead == 0xE0)
                    low_ = 0xA0;  // overlong
                else if (lead == 0xED)
                    high_ = 0x9F;  // surrogates
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                pending_ = 3;
                if (lead == 0xF0)
                    low_ = 0x90;  // overlong
                else if (lead == 0xF4)
                    high_ = 0x8F;  // above U+10FFFF
            } else {
                valid_ = false;
            }
            continue;
        }
        const unsigned char next = *at++;
        if (next < low_ || next > high_) {
            valid_ = false;
            break;
        }
        low_ = 0x80;
        high_ = 0xBF;
        // Counted only once the last byte has arrived, so a sequence that breaks off is left out.
        if (--pending_ == 0 && long_)
            ++longSequences_;
    }
    return valid_;
}

}  // namespace sheet::detail
