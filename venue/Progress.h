#pragma once

#include <functional>

// How far a long piece of work has got, for a front end to show or not: the
// core only counts.
enum class Work { ReadingSheet, ReadingRegister, ReadingPhotos };

struct ProgressStep {
    Work work;
    long long done = 0;
    long long total = 0;  // 0 when not known beforehand
    bool finished = false;
};

using ProgressCallback = std::function<void(const ProgressStep&)>;

// One piece of work reported to a callback, which may be empty; finished
// once, at the latest when the meter goes.
class ProgressMeter {
public:
    ProgressMeter(const ProgressCallback& callback, Work work, long long total = 0)
        : callback_(callback), work_(work), total_(total)
    {
    }
    ~ProgressMeter() { finish(); }
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void advance(long long done)
    {
        if (callback_) {
            started_ = true;
            callback_({work_, done, total_, false});
        }
    }
    void finish()
    {
        if (callback_ && started_)
            callback_({work_, 0, total_, true});
        started_ = false;
    }

private:
    const ProgressCallback& callback_;
    Work work_;
    long long total_;
    bool started_ = false;
};
