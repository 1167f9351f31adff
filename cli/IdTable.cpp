/*
 * Finds repeated values by hashing: insert turns a value into a nonzero 64-bit key with keyOf,
 * then probes slots_ from the place mix gives until it meets that key or an empty slot. grow
 * doubles slots_ and places the keys again, so the slot count stays a power of two and the masks
 * work.
 */
#include "cli/IdTable.h"

namespace {

bool isIdNumber(std::string_view value)
{
    if (value.size() != 18)
        return false;
    for (size_t i = 0; i < 17; ++i)
        if (value[i] < '0' || value[i] > '9')
            return false;
    return (value[17] >= '0' && value[17] <= '9') || value[17] == 'X';
}

// Needed because a slot is picked by the low bits alone: unmixed ID keys, being even, would start
// at even slots only.
std::uint64_t mix(std::uint64_t key)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return key;
}

}  // namespace

std::uint64_t IdTable::keyOf(std::string_view value)
{
    if (isIdNumber(value)) {
        std::uint64_t key = 0;
        for (size_t i = 0; i < 17; ++i)
            key = key * 10 + static_cast<std::uint64_t>(value[i] - '0');
        // X counts as 10, so the check has 11 values and key * 11 + check stays unique; the
        // largest result, about 2.2e18, fits 64 bits.
        const std::uint64_t check = value[17] == 'X' ? 10 : static_cast<std::uint64_t>(value[17] - '0');
        return (key * 11 + check) * 2 + 2;  // even keys: ID numbers
    }
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : value) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash | 1;  // odd keys: everything else, never 0
}

// Rows must be nonzero: a stored 0 would read as new when the value comes back.
int IdTable::insert(std::string_view value, int row)
{
    // Half the slots stay empty, which ends the probes: with 512 of 1024 used, the next call
    // doubles them.
    if ((used_ + 1) * 2 > slots_.size())
        grow();
    const std::uint64_t key = keyOf(value);
    size_t at = mix(key) & (slots_.size() - 1);
    while (slots_[at].key != 0) {
        if (slots_[at].key == key)
            return slots_[at].row;
        at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = {key, row};
    ++used_;
    return 0;
}

void IdTable::grow()
{
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.key == 0)
            continue;
        size_t at = mix(slot.key) & (slots_.size() - 1);
        while (slots_[at].key != 0)
            at = (at + 1) & (slots_.size() - 1);
        slots_[at] = slot;
    }
}
