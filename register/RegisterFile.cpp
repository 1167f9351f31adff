#include "register/RegisterFile.h"

#include "platform/FileSystem.h"
#include "platform/TestMarks.h"
#include "platform/TextCodec.h"
#include "register/CandidateRegister.h"
#include "register/SqliteHandles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Text nativeText(const QString& path) { return textcodec::toText(path); }

}  // namespace

// Records handed over in batches to one thread that appends them to the
// store in the order given; one batch fills while the other is written. A
// written batch comes back to be refilled, so that its values are freed by
// the thread that made them: freeing them on the other would contend for
// the allocator's lock with every row.
class RecordQueue {
public:
    explicit RecordQueue(RecordStore& store) : store_(store), worker_([this] { run(); }) {}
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
                if (!failed_ && !store_.append(values))
                    failed_ = true;
            testmarks::reach(testmarks::Mark::Progress);
            {
                const std::lock_guard lock(mutex_);
                writing_ = false;
            }
            changed_.notify_all();
        }
    }

    RecordStore& store_;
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
    if (!store_.create(nativeText(hidden_.path()), layout) ||
        !store_.open(nativeText(hidden_.path()), RecordStore::Access::ReadWrite)) {
        *error = QStringLiteral(u"无法在 %1 中创建新名册：%2")
                     .arg(QFileInfo(finalPath_).absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
        abandon();
        return false;
    }
    queue_ = std::make_unique<RecordQueue>(store_);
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

bool RegisterWriter::waitForRecords() { return queue_ && queue_->finish(); }

bool RegisterWriter::finishRecords()
{
    if (recordsFinished_)
        return true;
    recordsFinished_ = true;
    const bool appended = queue_ && queue_->finish();
    queue_.reset();
    const auto sample = CandidateRegister::layout();
    bool written = appended && store_.indexField(fieldName(CandidateField::IdNumber));
    for (size_t i = 0; i < widths_.size() && written; ++i)
        written = store_.setFieldWidth(sample[i].name, widths_[i]);
    return store_.close() && written;
}

bool RegisterWriter::addPhoto(TextView idNumber, const QByteArray& jpeg, int width, int height)
{
    if (!begun_)
        return false;
    if (!photoInserter_) {
        if (!finishRecords())
            return false;
        photoDatabase_ = openDatabase(QFile::encodeName(hidden_.path()).constData(), SQLITE_OPEN_READWRITE);
        if (!photoDatabase_ || !execute(photoDatabase_.get(), "BEGIN") ||
            !photo_table::create(photoDatabase_.get()))
            return false;
        photoInserter_ = std::make_unique<photo_table::Inserter>(photoDatabase_.get());
    }
    if (!*photoInserter_ || !photoInserter_->put(idNumber, jpeg, width, height))
        return false;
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
    if (photoInserter_) {
        photoInserter_.reset();
        written = execute(photoDatabase_.get(), "COMMIT") && written;
        photoDatabase_.reset();
    }
    // Read back as the window reads it.
    RecordStore check;
    written = written && check.open(nativeText(hidden_.path())) && check.recordCount() == records_;
    check.close();
    if (written && photos_ > 0) {
        const Database photos = openDatabase(QFile::encodeName(hidden_.path()).constData(), SQLITE_OPEN_READONLY);
        written = photos && photo_table::count(photos.get()) == photos_;
    }
    if (!written) {
        result.error = QStringLiteral(u"写入 %1 失败（磁盘已满或不可写？）").arg(hidden_.path());
        abandon();
        return result;
    }
    const HiddenFile::Published published = hidden_.publish(
        replace == Replace::KeepBackup ? HiddenFile::Replace::KeepBackup : HiddenFile::Replace::Never);
    begun_ = false;
    result.ok = published.ok();
    result.backupPath = published.backupPath;
    result.error = published.outcome == HiddenFile::Outcome::AlreadyThere
                       ? QStringLiteral(u"%1 已存在；要替换它（旧名册会保留为 .bak 备份），请加 --replace")
                             .arg(finalPath_)
                       : published.error;
    if (!result.ok)
        abandon();
    return result;
}

void RegisterWriter::abandon()
{
    queue_.reset();
    photoInserter_.reset();
    photoDatabase_.reset();
    store_.close();
    hidden_.abandon();
    begun_ = false;
}

QStringList integrityProblems(const QString& path)
{
    const Database database = openDatabase(QFile::encodeName(path).constData(), SQLITE_OPEN_READONLY);
    if (!database)
        return {QStringLiteral(u"SQLite 无法打开该文件")};
    Statement check(database.get(), "PRAGMA integrity_check");
    if (!check)
        return {QStringLiteral(u"SQLite 无法检查该文件")};
    QStringList problems;
    Statement::Step step;
    while ((step = check.step()) == Statement::Step::Row) {
        const std::string_view line = check.columnBytes(0);
        if (line != "ok")
            problems << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    if (step == Statement::Step::Failed)
        problems << QStringLiteral(u"SQLite 的完整性检查中途失败");
    return problems;
}
