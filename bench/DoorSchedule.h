#pragma once

#include <algorithm>
#include <cstdint>

// When each door of the load test scans, and whom: every door a queue of
// candidates of its own at a fixed rate, by an absolute schedule (a scan
// late because the last one was slow is timed from the moment it was due,
// as a candidate who waited at the door), the doors' and the floor's
// scanning in slices that take turns, so that each slice of the doors has
// its floor's slice moments before or after it, on one machine's speed.
//
// Doors go in pairs: both doors of a pair scan at the same moments, and at
// every kDuelEvery-th scan both scan the same candidate, the first door's,
// at once: exactly one of them may let the candidate in. The pairs' moments
// are spread over the period, so the server takes an even stream, not a
// burst every period.
namespace doorschedule {

enum class Side { Doors, Floor };

inline constexpr int kDuelEvery = 10;
inline constexpr int kWarmUpSpread = 200;

struct Schedule {
    int doors = 200;
    int rate = 5;            // scans a second at each door
    int seconds = 60;        // of each side in all
    int slices = 6;          // of each side; they alternate, doors or floor first in turn

    long long periodNs() const { return 1'000'000'000LL / rate; }
    int ticksPerSide() const { return rate * seconds; }
    int ticksPerSlice() const { return std::max(1, ticksPerSide() / slices); }
    int ticks() const { return 2 * slices * ticksPerSlice(); }
    int pairs() const { return (doors + 1) / 2; }
    long long timedCandidates() const { return static_cast<long long>(doors) * slices * ticksPerSlice(); }
    // The candidates the doors scan: 1 ... this.
    long long candidatesNeeded() const { return timedCandidates() + static_cast<long long>(doors) * kWarmUpSpread; }
    // How many candidates door `door` scans before the clock starts, and which.
    int warmUps(int door) const { return 1 + door * (kWarmUpSpread - 1) / doors; }
    long long warmUpCandidate(int door, int scan) const
    {
        return timedCandidates() + static_cast<long long>(door) * kWarmUpSpread + scan + 1;
    }

    // Tick `tick` of the whole run (0 ... ticks() - 1): which side scans.
    Side sideAt(int tick) const
    {
        const int slice = tick / ticksPerSlice();
        const bool firstOfPair = slice % 2 == 0;
        const bool doorsFirst = (slice / 2) % 2 == 0;
        return firstOfPair == doorsFirst ? Side::Doors : Side::Floor;
    }
    // The scan's number within its side (0 ... slices * ticksPerSlice() - 1).
    int sideTick(int tick) const { return (tick / ticksPerSlice() / 2) * ticksPerSlice() + tick % ticksPerSlice(); }
    // Which slice pair the tick belongs to, for the paired ratios.
    int slicePair(int tick) const { return tick / ticksPerSlice() / 2; }

    // When door `door` scans at `tick`, from the run's start.
    long long dueNs(int door, int tick) const
    {
        return static_cast<long long>(tick) * periodNs() + static_cast<long long>(door / 2) * periodNs() / pairs();
    }
    bool hasPartner(int door) const { return (door ^ 1) < doors; }
    bool isDuel(int door, int sideTickNumber) const
    {
        return hasPartner(door) && sideTickNumber % kDuelEvery == kDuelEvery / 2;
    }
    // The candidate (1-based) door `door` scans at its side's scan `sideTickNumber`.
    long long candidate(int door, int sideTickNumber) const
    {
        const int owner = isDuel(door, sideTickNumber) ? door & ~1 : door;
        return static_cast<long long>(owner) * slices * ticksPerSlice() + sideTickNumber + 1;
    }
};

}  // namespace doorschedule
