#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Which row first carried a value: an open-addressing table of 64-bit keys,
// small enough for a million rows (12 bytes a slot). An ID number of 17
// digits and a check character maps to its key exactly; other values by a
// 64-bit hash, whose collisions at that size are far rarer than typing errors.
class IdTable {
public:
    // 0 when the value is new (and now kept with `row`), else the first row.
    int insert(std::string_view value, int row);

private:
    static std::uint64_t keyOf(std::string_view value);
    void grow();

    // Packed to 12 bytes: at a million rows the two tables of an import
    // are most of its memory.
#pragma pack(push, 4)
    struct Slot {
        std::uint64_t key = 0;  // 0: empty
        int row = 0;
    };
#pragma pack(pop)
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    size_t used_ = 0;
};
