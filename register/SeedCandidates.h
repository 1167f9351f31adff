#pragma once

#include "platform/Text.h"

#include <span>
#include <vector>

// A candidate the register is filled with on its first start. Every candidate
// sits the same exam, so the exam time and remarks are shared by all rows.
struct SeedCandidate {
    const char16_t* name;
    const char* idNumber;         // ASCII
    const char* admissionNumber;  // ASCII: unit code, room, seat: "ABCD-01-01"
};

// ASCII; the remarks of every row are "无".
inline constexpr const char* kSeedExamTime = "20150822 13:00-15:00";

std::span<const SeedCandidate> seedCandidates();

// The five values of a seed row, in the register's field order.
std::vector<Text> seedRecord(const SeedCandidate& candidate);
