#pragma once

#include "platform/HiddenFile.h"
#include "platform/Text.h"
#include "register/PhotoStore.h"
#include "register/RecordStore.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class RecordQueue;

// A register written from outside the window (an import): filled under a
// hidden name beside its final path in one transaction, with an index on the
// ID number, and then published whole. Until publish() the final path is
// untouched; an abandoned writer removes what it made.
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
    // A candidate's photo, ready for print (register/PhotoStore.h). The
    // records are complete by then: an append after a photo is refused.
    bool addPhoto(TextView idNumber, const QByteArray& jpeg, int width, int height);

    enum class Replace { Never, KeepBackup };
    struct Published {
        bool ok = false;
        QString error;
        QString backupPath;  // where the replaced register was kept
    };
    // Sets each field's width to the sample's or the widest value's, whichever
    // is more, builds the index, checks, and gives the file its final name.
    Published publish(Replace replace);

    // The widths the register will record, as the values appended need them.
    const std::array<int, 5>& widths() const { return widths_; }
    long long records() const { return records_; }
    long long photos() const { return photos_; }
    QString hiddenPath() const { return hidden_.path(); }

    static constexpr int kWidestValue = 64;

private:
    bool finishRecords();
    void abandon();

    QString finalPath_;
    HiddenFile hidden_;
    RecordStore store_;
    // The records go into the store on a thread of their own while the
    // caller reads and checks the next ones.
    std::unique_ptr<RecordQueue> queue_;
    std::array<int, 5> widths_{};
    long long records_ = 0;
    bool begun_ = false;
    bool recordsFinished_ = false;
    // The photos go in after the records, through a connection of their own
    // in a second transaction, still under the hidden name.
    Database photoDatabase_;
    std::unique_ptr<photo_table::Inserter> photoInserter_;
    long long photos_ = 0;
};

// What SQLite's integrity check finds wrong with the file; empty when it is
// sound, or one line saying it cannot be read.
QStringList integrityProblems(const QString& path);
