#pragma once

#include "platform/Text.h"
#include "register/PhotoStore.h"

#include <QImage>
#include <QString>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The register's photos as one document draws them. Qt's PDF engine writes
// an image once and refers to it again when the same QImage (the same
// cacheKey) is drawn again, so a photo that the document shows more than
// once is kept decoded for the document's life; any other lives only until
// the next one is asked for, so that memory stays flat however long the run.
// A stored photo decoded; a null image when it is damaged: it does not
// decode, its end is cut off (a JPEG decoder fills the lost rows with grey
// and calls it a picture), or it is not the size the register says.
QImage decodedPhoto(const StoredPhoto& stored);

class DocumentPhotos {
public:
    // False, with `error` filled, when the register cannot be opened for its
    // photos. A register without photos opens; any() is then false.
    bool open(const QString& registerPath, QString* error);
    bool any() const { return reader_.hasPhotos(); }

    // The ID numbers of candidates the document shows more than once.
    void keepForRepeats(std::unordered_set<std::string> idNumbers) { repeated_ = std::move(idNumbers); }

    // The candidate's photo; null when there is none (or it cannot be
    // decoded). Valid until the next call unless its ID repeats.
    const QImage* photoFor(TextView idNumber);

    // The ID numbers whose stored photo was asked for and is damaged, each
    // once, in the order asked: the document shows an empty frame for them.
    const std::vector<std::string>& damaged() const { return damaged_; }

private:
    PhotoReader reader_;
    std::unordered_set<std::string> repeated_;
    std::unordered_map<std::string, QImage> kept_;
    QImage last_;
    std::vector<std::string> damaged_;
    std::unordered_set<std::string> damagedSeen_;
};
