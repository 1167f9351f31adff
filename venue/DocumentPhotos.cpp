/*
 * Decodes the register's photos for one document. After open, photoFor serves repeated IDs from
 * kept_ and puts any other image in last_, which the next one replaces, so the repeats must be
 * named before their photos are asked for.
 */
#include "venue/DocumentPhotos.h"

QImage decodedPhoto(const StoredPhoto& stored)
{
    const QByteArray& jpeg = stored.jpeg;
    // Every JPEG this program stores ends with its end-of-image marker.
    if (!jpeg.endsWith("\xFF\xD9"))
        return {};
    QImage image = QImage::fromData(jpeg, "JPEG");
    // Data that does not decode gives a null image of 0 by 0, which fails against a real size
    // here.
    if (image.width() != stored.width || image.height() != stored.height)
        return {};
    return image;
}

bool DocumentPhotos::open(const QString& registerPath, QString* error)
{
    if (reader_.open(registerPath))
        return true;
    *error = QStringLiteral(u"%1: 无法读取名册中的照片").arg(registerPath);
    return false;
}

const QImage* DocumentPhotos::photoFor(TextView idNumber)
{
    if (!reader_.hasPhotos())
        return nullptr;
    const std::string key(idNumber.bytes());
    const bool repeats = repeated_.count(key) > 0;
    if (repeats)
        if (const auto found = kept_.find(key); found != kept_.end())
            return &found->second;
    bool unusable = false;
    const std::optional<StoredPhoto> stored = reader_.photoFor(idNumber, &unusable);
    QImage image = stored ? decodedPhoto(*stored) : QImage();
    if (image.isNull()) {
        // A candidate without a photo is not damaged; insert tells whether this ID is noted for
        // the first time.
        if ((stored || unusable) && damagedSeen_.insert(key).second)
            damaged_.push_back(key);
        return nullptr;
    }
    if (repeats)
        return &kept_.emplace(key, std::move(image)).first->second;
    last_ = std::move(image);
    return &last_;
}
