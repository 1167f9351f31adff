#include "checkin/OverviewSource.h"

#include <QFileInfo>

OverviewSource::OverviewSource(QObject* parent) : QObject(parent)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMilliseconds);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        burstEnded();
        emit changed();
    });
}

void OverviewSource::noteChange()
{
    if (!quiet_.isActive())
        waiting_.start();
    // Busy doors write all the time; the overview is not to wait for a pause.
    if (waiting_.elapsed() < kLongestWaitMilliseconds - kQuietMilliseconds)
        quiet_.start();
}

ArrivalsFileSource::ArrivalsFileSource(std::unique_ptr<CheckInRegister> checkInRegister, QObject* parent)
    : OverviewSource(parent), register_(std::move(checkInRegister)), path_(ArrivalsFile::pathFor(register_->path()))
{
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { noteChange(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { noteChange(); });
    watch();
}

// A watched file that is removed (the -wal when the last door closes the
// file) is no longer watched, and one made later is not yet: both are
// named again after every change.
void ArrivalsFileSource::watch()
{
    QStringList paths{QFileInfo(path_).absolutePath()};
    for (const QString& file : {path_, path_ + QStringLiteral("-wal")})
        if (QFileInfo::exists(file))
            paths << file;
    const QStringList watched = watcher_.files() + watcher_.directories();
    for (const QString& path : paths)
        if (!watched.contains(path))
            watcher_.addPath(path);
}

ArrivalsStore* ArrivalsFileSource::arrivals()
{
    if (file_)
        return file_.get();
    auto file = std::make_unique<ArrivalsFile>();
    ArrivalsProblem problem;
    if (file->open(path_, register_->fingerprint(), ArrivalsFile::Opening::ExistingOnly, &problem)) {
        problem_.clear();
        file_ = std::move(file);
        return file_.get();
    }
    problem_ = problem.kind == ArrivalsProblem::Kind::Missing ? QString() : describe(problem);
    return nullptr;
}
