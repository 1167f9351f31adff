#include "venue/IdTable.h"

#include <algorithm>
#include <bit>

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

std::uint64_t mix(std::uint64_t key)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return key;
}

std::uint64_t hashOf(std::string_view value)
{
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : value) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return mix(hash);
}

std::uint64_t idKeyOf(std::string_view value)
{
    if (isIdNumber(value)) {
        std::uint64_t key = 0;
        for (size_t i = 0; i < 17; ++i)
            key = key * 10 + static_cast<std::uint64_t>(value[i] - '0');
        const std::uint64_t check = value[17] == 'X' ? 10 : static_cast<std::uint64_t>(value[17] - '0');
        return (key * 11 + check) * 2;  // even keys: ID numbers
    }
    return hashOf(value) | 1;  // odd keys: everything else
}

}  // namespace

template <typename Key>
size_t FirstRecordTable<Key>::home(std::uint64_t hash) const
{
    // A table grown by halves is no power of two: the hash scaled to its size
    // by the high half of a 128-bit product, which costs less than a modulo.
    __extension__ using Wide = unsigned __int128;
    return static_cast<size_t>((static_cast<Wide>(hash) * slots_.size()) >> 64);
}

template <typename Key>
std::uint32_t FirstRecordTable<Key>::insert(std::uint64_t key, std::uint32_t record)
{
    // At most 7 in 10 slots taken: probes stay short, and growing by halves
    // keeps a million records in 1.5 million slots.
    if ((used_ + 1) * 10 > slots_.size() * 7)
        rebuild(slots_.size() + slots_.size() / 2, record);
    else if ((record & ~recordMask_) != 0)
        rebuild(slots_.size(), record);
    const Key kept = Key::of(key);
    const std::uint64_t bits = kept.bits();
    const std::uint64_t hash = mix(bits);
    const std::uint32_t tag = tagOf(hash);
    const size_t size = slots_.size();
    size_t at = home(hash);
    while (const std::uint32_t slot = slots_[at]) {
        const std::uint32_t other = slot & recordMask_;
        if ((slot & ~recordMask_) == tag && keys_[other - 1].bits() == bits)
            return other;
        at = at + 1 == size ? 0 : at + 1;
    }
    slots_[at] = tag | record;
    keys_.set(record - 1, kept);
    ++used_;
    return 0;
}

template <typename Key>
void FirstRecordTable<Key>::prefetch(std::uint64_t key) const
{
    __builtin_prefetch(&slots_[home(mix(Key::of(key).bits()))]);
}

template <typename Key>
void FirstRecordTable<Key>::rebuild(size_t size, std::uint32_t highest)
{
    const std::uint32_t oldMask = recordMask_;
    // Room for records up to twice the slots, so that a table filled in step
    // with its records is rebuilt only as it grows.
    const int recordBits = std::min(32, std::max(static_cast<int>(std::bit_width(highest)),
                                                 static_cast<int>(std::bit_width(size))) + 1);
    recordMask_ = recordBits == 32 ? ~0u : (1u << recordBits) - 1;
    std::vector<std::uint32_t> old(size);
    old.swap(slots_);
    // The keys are read in slot order, all over their blocks: each one asked
    // for a few slots ahead of its use.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < old.size(); ++i) {
        if (i + kAhead < old.size() && old[i + kAhead] != 0)
            __builtin_prefetch(&keys_[(old[i + kAhead] & oldMask) - 1]);
        const std::uint32_t slot = old[i];
        if (slot == 0)
            continue;
        const std::uint32_t record = slot & oldMask;
        const std::uint64_t hash = mix(keys_[record - 1].bits());
        size_t at = home(hash);
        while (slots_[at] != 0)
            at = at + 1 == size ? 0 : at + 1;
        slots_[at] = tagOf(hash) | record;
    }
}

template class FirstRecordTable<WholeKey>;
template class FirstRecordTable<Key56>;

std::uint32_t IdNumberRecords::insert(std::string_view idNumber, std::uint32_t record)
{
    return table_.insert(idKeyOf(idNumber), record);
}

void IdNumberRecords::prefetch(std::string_view idNumber) const { table_.prefetch(idKeyOf(idNumber)); }

void ValueRecords::prefetch(std::string_view value) const { table_.prefetch(hashOf(value)); }

std::uint32_t ValueRecords::insert(std::string_view value, std::uint32_t record)
{
    return table_.insert(hashOf(value), record);
}

void RecordRows::add(std::uint32_t record, std::uint32_t row)
{
    if (count_ > 0 && row - last_.row == record - last_.record)
        return;
    last_ = {record, row};
    steps_.set(count_++, last_);
}

std::uint32_t RecordRows::rowOf(std::uint32_t record) const
{
    // The last step at or before the record.
    size_t low = 0;
    size_t high = count_;
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (steps_[middle].record <= record)
            low = middle;
        else
            high = middle;
    }
    const Step& step = steps_[low];
    return step.row + (record - step.record);
}

int IdTable::insert(std::string_view value, int row)
{
    const std::uint32_t first = records_.insert(value, count_ + 1);
    if (first != 0)
        return static_cast<int>(rows_.rowOf(first));
    rows_.add(++count_, static_cast<std::uint32_t>(row));
    return 0;
}
