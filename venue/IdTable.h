#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// Numbers kept in blocks of a fixed size: grows without copying what it holds
// and without the unused half a doubling vector may carry, which at a
// million rows would be a fair part of an import's memory.
template <typename T>
class BlockArray {
public:
    // Positions below `at` that were never set read as T{}.
    void set(size_t at, const T& value)
    {
        while (at >= blocks_.size() * kBlockSize)
            blocks_.push_back(std::make_unique<T[]>(kBlockSize));
        blocks_[at / kBlockSize][at % kBlockSize] = value;
    }
    const T& operator[](size_t at) const { return blocks_[at / kBlockSize][at % kBlockSize]; }

private:
    static constexpr size_t kBlockSize = size_t{1} << 16;
    std::vector<std::unique_ptr<T[]>> blocks_;
};

// A 64-bit key kept whole (exact), or its low 56 bits (a hash, whose
// collisions at a million values are still far rarer than typing errors).
struct WholeKey {
    std::uint64_t value = 0;
    static WholeKey of(std::uint64_t key) { return {key}; }
    std::uint64_t bits() const { return value; }
};
struct Key56 {
    std::array<unsigned char, 7> bytes{};
    static Key56 of(std::uint64_t key)
    {
        Key56 kept;
        for (unsigned char& byte : kept.bytes) {
            byte = static_cast<unsigned char>(key & 0xff);
            key >>= 8;
        }
        return kept;
    }
    std::uint64_t bits() const
    {
        std::uint64_t key = 0;
        for (size_t i = bytes.size(); i-- > 0;)
            key = key << 8 | bytes[i];
        return key;
    }
};

// Which record first carried a key. Records are offered in rising order, each
// once at most, so a slot holds only a record number (4 bytes) and the keys
// sit in record order beside them: at a million rows the tables of an import
// are most of its memory. The slot's bits above the record number carry a
// few bits of the key's hash, so that a probe seldom has to read a key.
template <typename Key>
class FirstRecordTable {
public:
    // 0 when `key` is new (now kept as `record`'s, record > 0), else the
    // record that first had it.
    std::uint32_t insert(std::uint64_t key, std::uint32_t record);
    // Starts loading the slot where `key` would go, so that the cache misses
    // of two tables overlap instead of following each other.
    void prefetch(std::uint64_t key) const;

private:
    size_t home(std::uint64_t hash) const;
    std::uint32_t tagOf(std::uint64_t hash) const { return static_cast<std::uint32_t>(hash) & ~recordMask_; }
    // Moves every record into `size` slots, with room in each for records up
    // to `highest`.
    void rebuild(size_t size, std::uint32_t highest);

    std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(1024);  // 0: empty
    std::uint32_t recordMask_ = (1u << 12) - 1;
    BlockArray<Key> keys_;  // by record - 1
    size_t used_ = 0;
};

// ID numbers of a sheet by record: an ID of 17 digits and a check character
// maps to its key exactly; other values by a 64-bit hash.
class IdNumberRecords {
public:
    std::uint32_t insert(std::string_view idNumber, std::uint32_t record);
    void prefetch(std::string_view idNumber) const;

private:
    FirstRecordTable<WholeKey> table_;
};

// Other values (admission numbers) by record, by hash: a repeat there is
// only warned of.
class ValueRecords {
public:
    std::uint32_t insert(std::string_view value, std::uint32_t record);
    void prefetch(std::string_view value) const;

private:
    FirstRecordTable<Key56> table_;
};

// The sheet row of each record, kept as the records where rows stop running in
// step with them (after a refused or an empty row): next to nothing for a
// clean sheet.
class RecordRows {
public:
    // Records in rising order from 1, each once.
    void add(std::uint32_t record, std::uint32_t row);
    std::uint32_t rowOf(std::uint32_t record) const;

private:
    struct Step {
        std::uint32_t record = 0;
        std::uint32_t row = 0;
    };
    BlockArray<Step> steps_;
    size_t count_ = 0;
    Step last_;
};

// Which row first carried a value, for a single check that has no record
// numbers of its own.
class IdTable {
public:
    // 0 when the value is new (and now kept with `row`), else the first row.
    int insert(std::string_view value, int row);

private:
    IdNumberRecords records_;
    RecordRows rows_;
    std::uint32_t count_ = 0;
};
