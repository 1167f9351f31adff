#pragma once

#include <functional>

// How far a long piece of work has got, for a front end to show or not: the
// core only counts.
enum class Work { ReadingSheet, ReadingRegister, ReadingPhotos };

struct ProgressStep {
    // What done and total count: records or files, or bytes (a sheet's,
    // whose rows are not known before they are read).
    enum class Unit { Items, Bytes };
    Work work;
    long long done = 0;
    long long total = 0;  // 0 when not known beforehand
    bool finished = false;
    Unit unit = Unit::Items;
};

using ProgressCallback = std::function<void(const ProgressStep&)>;

// One piece of work reported to a callback, which may be empty; finished
// once, at the latest when the meter goes.
class ProgressMeter {
public:
    ProgressMeter(const ProgressCallback& callback, Work work, long long total = 0,
                  ProgressStep::Unit unit = ProgressStep::Unit::Items)
        : callback_(callback), work_(work), total_(total), unit_(unit)
    {
    }
    ~ProgressMeter() { finish(); }
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    void advance(long long done)
    {
        if (callback_) {
            started_ = true;
            callback_({work_, done, total_, false, unit_});
        }
    }
    // A total learnt once the work has begun, before the first advance.
    void setTotal(long long total) { total_ = total; }
    void finish()
    {
        if (callback_ && started_)
            callback_({work_, 0, total_, true, unit_});
        started_ = false;
    }

private:
    const ProgressCallback& callback_;
    Work work_;
    long long total_;
    ProgressStep::Unit unit_;
    bool started_ = false;
};
