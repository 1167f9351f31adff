#pragma once

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

// How the in-process cases time the tool against its floor: in pairs, one
// after the other in every iteration (which goes first alternates), because
// this machine's speed drifts by up to 2x within seconds and only a pair
// timed together shares one speed. The manual time is the tool's; the
// counters give, per repetition, the median tool time, the median floor
// time and the median ratio of the pairs, all in seconds.
namespace timedpairs {

class Pairs {
public:
    void add(double tool, double floor)
    {
        tool_.push_back(tool);
        floor_.push_back(floor);
        ratio_.push_back(floor > 0 ? tool / floor : 0);
    }
    void report(benchmark::State& state)
    {
        state.counters["tool"] = median(tool_);
        state.counters["floor"] = median(floor_);
        state.counters["ratio"] = median(ratio_);
    }

private:
    static double median(std::vector<double>& values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
    std::vector<double> tool_, floor_, ratio_;
};

// Times tool and floor in pairs, each returning its seconds or -1 when it did
// not find what it should have. Untimed: `before` at the start of every
// round, `between` every 256 rounds.
inline void timePairs(benchmark::State& state, const std::function<double()>& tool,
                      const std::function<double()>& floor, const std::function<void()>& between = {},
                      const std::function<void()>& before = {})
{
    Pairs pairs;
    long long round = 0;
    for (auto _ : state) {
        if (++round % 256 == 0 && between)
            between();
        if (before)
            before();
        const bool toolFirst = round % 2 == 0;
        const double floor1 = toolFirst ? 0 : floor();
        const double took = tool();
        const double floorTook = toolFirst ? floor() : floor1;
        if (took < 0 || floorTook < 0) {
            state.SkipWithError(took < 0 ? "the tool did not find the candidate"
                                         : "the floor did not find the candidate");
            break;
        }
        state.SetIterationTime(took);
        pairs.add(took, floorTook);
    }
    pairs.report(state);
}

// Our own flags ("--name=" prefixes) taken out of argv before Google
// Benchmark sees the rest: their values, in the order asked, empty when not
// given.
inline std::vector<QString> ownFlags(int& argc, char** argv, const std::vector<const char*>& prefixes)
{
    std::vector<QString> values(prefixes.size());
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        bool ours = false;
        for (size_t flag = 0; flag < prefixes.size() && !ours; ++flag)
            if (std::strncmp(argv[i], prefixes[flag], std::strlen(prefixes[flag])) == 0) {
                values[flag] = QString::fromLocal8Bit(argv[i] + std::strlen(prefixes[flag]));
                ours = true;
            }
        if (!ours)
            argv[kept++] = argv[i];
    }
    argc = kept;
    return values;
}

}  // namespace timedpairs
