#include "register/RegisterWriter.h"

#include "platform/TestMarks.h"
#include "register/CandidateRegister.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Records handed over in batches to one thread that appends them to the
// file in the order given; one batch fills while the other is written. A
// written batch comes back to be refilled, so that its values are freed by
// the thread that made them: freeing them on the other would contend for
// the allocator's lock with every row.
class RecordQueue {
public:
    explicit RecordQueue(RegisterFile& file) : file_(file), worker_([this] { run(); }) {}
    ~RecordQueue() { finish(); }
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // False once a record handed over before could not be stored.
    bool push(const std::vector<Text>& values)
    {
        if (!worker_.joinable())
            return false;
        filling_.push_back(values);
        if (filling_.size() < kBatch)
            return !failed_;
        return handOver();
    }

    // Every record handed over is in the store (or one failed: false).
    bool finish()
    {
        if (worker_.joinable()) {
            handOver();
            {
                const std::lock_guard lock(mutex_);
                done_ = true;
            }
            changed_.notify_all();
            worker_.join();
            filling_.clear();
            ready_.clear();
        }
        return !failed_;
    }

private:
    static constexpr size_t kBatch = 1024;

    bool handOver()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_ && !writing_; });
        ready_.swap(filling_);
        waiting_ = true;
        lock.unlock();
        changed_.notify_all();
        filling_.clear();  // the batch written before
        return !failed_;
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return waiting_ || done_; });
                if (!waiting_)
                    return;
                waiting_ = false;
                writing_ = true;
            }
            // ready_ is this thread's until writing_ is false again.
            for (const std::vector<Text>& values : ready_)
                if (!failed_ && !file_.insertRecord(values))
                    failed_ = true;
            testmarks::reach(testmarks::Mark::Progress);
            {
                const std::lock_guard lock(mutex_);
                writing_ = false;
            }
            changed_.notify_all();
        }
    }

    RegisterFile& file_;
    std::vector<std::vector<Text>> filling_;
    std::vector<std::vector<Text>> ready_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;  // ready_ holds a batch not yet taken
    bool writing_ = false;  // ready_ is being written
    bool done_ = false;
    std::atomic<bool> failed_ = false;
    std::thread worker_;  // last: starts once the rest is made
};

RegisterWriter::RegisterWriter(QString finalPath) : finalPath_(finalPath), hidden_(std::move(finalPath))
{
    const auto sample = CandidateRegister::layout();
    for (size_t i = 0; i < widths_.size(); ++i)
        widths_[i] = sample[i].width;
}

RegisterWriter::~RegisterWriter() { abandon(); }

void RegisterWriter::keepError(const SqliteError& error)
{
    if (!error_)
        error_ = error;
}

QString RegisterWriter::writeError() const
{
    return QStringLiteral(u"写入 %1 失败：%2")
        .arg(QFileInfo(finalPath_).absoluteFilePath(),
             error_ ? describe(error_) : QStringLiteral(u"读回的名册与写入的不符"));
}

bool RegisterWriter::begin(QString* error)
{
    // Ctrl-C or a kill leaves nothing behind that looks like a register.
    if (!hidden_.reserve(error))
        return false;
    // Every field as wide as a value may be while filling; the widths the
    // values need are recorded at the end.
    auto layout = CandidateRegister::layout();
    for (FieldDefinition& field : layout)
        field.width = kWidestValue;
    const QByteArray hidden = QFile::encodeName(hidden_.path());
    SqliteError created;
    if (!RegisterFile::create(hidden, layout, &created) ||
        !file_.open(hidden, RegisterFile::Access::ReadWrite) || !transaction_.emplace(file_.database())) {
        keepError(created ? created : file_.error());
        *error = QStringLiteral(u"无法在 %1 中创建新名册：%2")
                     .arg(QFileInfo(finalPath_).absolutePath(), describe(error_));
        abandon();
        return false;
    }
    queue_ = std::make_unique<RecordQueue>(file_);
    begun_ = true;
    testmarks::reach(testmarks::Mark::Writing);
    return true;
}

bool RegisterWriter::append(const std::vector<Text>& values)
{
    if (!begun_ || recordsFinished_ || values.size() != widths_.size() || !queue_->push(values))
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        widths_[i] = std::max(widths_[i], static_cast<int>(values[i].size()));
    ++records_;
    return true;
}

bool RegisterWriter::waitForRecords()
{
    const bool stored = queue_ && queue_->finish();
    if (!stored)
        keepError(file_.error());
    return stored;
}

bool RegisterWriter::finishRecords()
{
    if (recordsFinished_)
        return !error_;
    recordsFinished_ = true;
    const bool appended = queue_ && queue_->finish();
    queue_.reset();
    // The window looks candidates up by ID number, a desk by admission number too.
    bool written = appended && file_.indexColumn(static_cast<int>(CandidateField::IdNumber) + 1) &&
                   file_.indexColumn(static_cast<int>(CandidateField::AdmissionNumber) + 1);
    for (size_t i = 0; i < widths_.size() && written; ++i)
        written = file_.setFieldWidth(static_cast<int>(i + 1), widths_[i]);
    written = written && transaction_ && transaction_->commit();
    transaction_.reset();
    if (!written)
        keepError(file_.error());
    return written;
}

bool RegisterWriter::addPhoto(TextView idNumber, const QByteArray& jpeg, int width, int height)
{
    if (!begun_)
        return false;
    if (!photosBegun_) {
        photosBegun_ = true;
        if (!finishRecords())
            return false;
        if (!transaction_.emplace(file_.database(), Transaction::Lock::Deferred) || !file_.createPhotoTable()) {
            keepError(file_.error());
            transaction_.reset();
            return false;
        }
    }
    if (!transaction_ || !file_.putPhoto(idNumber, jpeg, width, height)) {
        keepError(file_.error());
        return false;
    }
    ++photos_;
    return true;
}

RegisterWriter::Published RegisterWriter::publish(Replace replace)
{
    Published result;
    if (!begun_) {
        result.error = QStringLiteral(u"名册尚未写入");
        return result;
    }
    bool written = finishRecords();
    if (photosBegun_) {
        written = written && transaction_ && transaction_->commit();
        transaction_.reset();
        if (!written)
            keepError(file_.error());
    }
    file_.close();
    // Read back as the window reads it.
    if (written) {
        RegisterFile check;
        written = check.open(QFile::encodeName(hidden_.path()), RegisterFile::Access::ReadOnly) &&
                  check.recordCount() == records_ && (photos_ == 0 || check.photoCount() == photos_);
        if (!written)
            keepError(check.error());
    }
    if (!written) {
        result.error = writeError();
        abandon();
        return result;
    }
    result = hidden_.publish(replace == Replace::KeepBackup ? HiddenFile::Replace::KeepBackup
                                                            : HiddenFile::Replace::Never);
    abandon();
    return result;
}

void RegisterWriter::abandon()
{
    queue_.reset();
    transaction_.reset();
    file_.close();
    hidden_.abandon();
    begun_ = false;
}
