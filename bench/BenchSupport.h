#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <utility>

// What every benchmark program shares: one clock, the peak memory, and how a
// child process hands its figures to the driver.
namespace benchsupport {

// steady_clock is CLOCK_MONOTONIC on Linux: one clock for all processes on the
// machine, so a child's reading can be set against the moment its parent
// started it.
inline long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's peak resident set so far (VmHWM), in KiB; -1 if unreadable.
inline long long peakResidentKb()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kb = std::atoll(line + 6);
            break;
        }
    std::fclose(status);
    return kb;
}

// One figure as a "key=value" line on stdout, the only thing the driver reads.
inline void report(const char* key, long long value)
{
    std::printf("%s=%lld\n", key, value);
    std::fflush(stdout);
}

// Notes the moment the watched window gets its first paint event, then runs
// `then` from the event loop once that paint is over.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(std::function<void()> then) : then_(std::move(then)) {}

    long long paintNs() const { return paintNs_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (paintNs_ == 0 && event->type() == QEvent::Paint) {
            paintNs_ = nowNs();
            QTimer::singleShot(0, this, then_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> then_;
    long long paintNs_ = 0;
};

}  // namespace benchsupport
