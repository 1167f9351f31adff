#pragma once

#include "platform/Text.h"

#include <QString>

#include <vector>

// A register of a million candidates, made through RecordStore the way the
// tool makes its own: create, open for writing, append every record in the
// store's one transaction, close. Building it takes seconds, so it is kept in
// a file and made again only when that file is missing or not this store.
namespace millionstore {

inline constexpr long long kRecords = 1'000'000;

// The 18-character ID number of a record, unique in the store.
Text idNumberOf(long long recordNumber);

std::vector<Text> recordOf(long long recordNumber);

// True when the file holds this store: every record, the last one last.
bool isBuilt(const QString& path);

// Makes the store under a temporary name and renames it to `path` only when
// complete, so a build that is cut short is never taken for the store.
bool build(const QString& path);

// Builds the store unless it is already there. `built` tells which happened.
bool ensure(const QString& path, bool* built = nullptr);

}  // namespace millionstore
