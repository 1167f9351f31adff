/*
 * Fills a register with generated records and decides whether a file already holds it. ensure()
 * asks isBuilt() first and calls build() only on a no; build() ends with the same check on the
 * renamed file. Both rest on idNumberOf(), so changing its format makes existing files count as
 * not built.
 */
#include "MillionStore.h"

#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/RecordStore.h"
#include "register/SeedCandidates.h"

#include <QFile>

#include <cstdio>

namespace millionstore {

Text idNumberOf(long long recordNumber)
{
    // A real-looking area and birth-date prefix; the serial part differs at the
    // end, so every comparison reads the whole number before it fails.
    char digits[32];
    std::snprintf(digits, sizeof digits, "110105%012lld", recordNumber);
    return Text::fromBytes(digits);
}

std::vector<Text> recordOf(long long recordNumber)
{
    const auto seeds = seedCandidates();
    std::vector<Text> record = seedRecord(seeds[static_cast<size_t>(recordNumber) % seeds.size()]);
    char admission[16];
    // Record 31 gives BNCH-02-01. The numbers start over after 99 × 30 = 2970 records, so only the
    // ID number is unique.
    std::snprintf(admission, sizeof admission, "BNCH-%02lld-%02lld",
                  (recordNumber - 1) / 30 % 99 + 1, (recordNumber - 1) % 30 + 1);
    record[1] = idNumberOf(recordNumber);
    record[2] = Text::fromBytes(admission);
    return record;
}

bool isBuilt(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    RecordStore store;
    if (!store.open(textcodec::toText(path)))
        return false;
    // The last record with its expected ID, and none after it, stand in for reading the whole
    // store.
    const auto last = store.record(kRecords);
    return last && (*last)[1] == idNumberOf(kRecords) && !store.record(kRecords + 1);
}

bool build(const QString& path)
{
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));
    RecordStore store;
    const Text name = textcodec::toText(partial);
    if (!store.create(name, CandidateRegister::layout()) ||
        !store.open(name, RecordStore::Access::ReadWrite))
        return false;
    bool appended = true;
    for (long long record = 1; record <= kRecords && appended; ++record)
        appended = store.append(recordOf(record));
    // close() is tested first so that the store is closed even after a failed append.
    if (!store.close() || !appended)
        return false;
    // QFile::rename does not replace an existing file.
    QFile::remove(path);
    return QFile::rename(partial, path) && isBuilt(path);
}

bool ensure(const QString& path, bool* built)
{
    if (built)
        *built = false;
    if (isBuilt(path))
        return true;
    if (built)
        *built = true;
    return build(path);
}

}  // namespace millionstore
