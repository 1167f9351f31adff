// Makes the million-record store the lookup benchmarks read, or finds it made.
//   bench_store PATH
#include "BenchSupport.h"
#include "MillionStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_store PATH\n");
        return 2;
    }
    // Timing starts after the argument check, so a usage error reports nothing and the figure
    // covers ensure() whether it builds the store or finds it.
    const long long start = benchsupport::nowNs();
    bool built = false;
    if (!millionstore::ensure(arguments[1], &built)) {
        std::fprintf(stderr, "bench_store: cannot build %s\n", qPrintable(arguments[1]));
        return 1;
    }
    benchsupport::report("built", built ? 1 : 0);
    // Integer division drops the fraction: 2,500,000,000 ns is reported as 2500.
    benchsupport::report("seconds_ms", (benchsupport::nowNs() - start) / 1'000'000);
    return 0;
}
