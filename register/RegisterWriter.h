#pragma once

#include "platform/HiddenFile.h"
#include "platform/Text.h"
#include "register/RegisterFile.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class RecordQueue;

// A register written from outside the window (an import): filled under a
// hidden name beside its final path (platform/HiddenFile.h), its records in
// one transaction with indexes on the ID and the admission number, its photos
// in a second, and then published whole. Until publish() the final path is untouched; an
// abandoned writer removes what it made.
class RegisterWriter {
public:
    explicit RegisterWriter(QString finalPath);
    ~RegisterWriter();
    RegisterWriter(const RegisterWriter&) = delete;
    RegisterWriter& operator=(const RegisterWriter&) = delete;

    // Makes the hidden file. False with `error` said when it cannot.
    bool begin(QString* error);
    // One record, its five values in field order, none wider than 64 bytes.
    // The records are stored a little later: a failure shows at a later
    // append, or at the latest at waitForRecords().
    bool append(const std::vector<Text>& values);
    // Waits until every record appended is stored; false if one could not
    // be. No append after it.
    bool waitForRecords();
    // A candidate's photo, ready for print (register/RegisterFile.h). The
    // records are complete by then: an append after a photo is refused.
    bool addPhoto(TextView idNumber, const QByteArray& jpeg, int width, int height);

    // After a failed append, addPhoto or publish: "写入 <file> 失败：<SQLite's
    // reason>", the file named as the user gave it.
    QString writeError() const;

    enum class Replace { Never, KeepBackup };
    // Failed: `error` says what went wrong; backupPath: where the replaced
    // register was kept.
    using Published = HiddenFile::Published;
    // Sets each field's width to the sample's or the widest value's, whichever
    // is more, builds the index, checks, and gives the file its final name.
    // AlreadyThere: Replace::Never and a file of that name appeared meanwhile.
    Published publish(Replace replace);

    // The widths the register will record, as the values appended need them.
    const std::array<int, 5>& widths() const { return widths_; }
    long long records() const { return records_; }
    long long photos() const { return photos_; }
    QString hiddenPath() const { return hidden_.path(); }

    static constexpr int kWidestValue = 64;

private:
    bool finishRecords();
    void keepError(const SqliteError& error);
    void abandon();

    QString finalPath_;
    HiddenFile hidden_;
    // Declared after the hidden file: closed before it is removed.
    RegisterFile file_;
    std::optional<Transaction> transaction_;  // the records', then the photos'
    // The records go into the file on a thread of their own while the
    // caller reads and checks the next ones.
    std::unique_ptr<RecordQueue> queue_;
    std::array<int, 5> widths_{};
    long long records_ = 0;
    bool begun_ = false;
    bool recordsFinished_ = false;
    bool photosBegun_ = false;
    long long photos_ = 0;
    SqliteError error_;
};
