#include "venue/DocumentPhotos.h"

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
    const std::optional<StoredPhoto> stored = reader_.photoFor(idNumber);
    QImage image = stored ? QImage::fromData(stored->jpeg, "JPEG") : QImage();
    if (image.isNull())
        return nullptr;
    if (repeats)
        return &kept_.emplace(key, std::move(image)).first->second;
    last_ = std::move(image);
    return &last_;
}
