// The floor of the photo import: the least that turning an authority's
// photos into printed ones needs, on Qt alone. Every JPEG and PNG in the
// folder (by name) is read upright (QImageReader with its auto transform, so
// an EXIF orientation is applied), scaled to the stored 283 × 378 pixels and
// written again by QImageWriter as a JPEG of the stored quality, in memory;
// no checks, nothing kept.
//
//   bench_bare_photos FOLDER        reports photos= and bytes=
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>

namespace {

constexpr int kWidth = 283;
constexpr int kHeight = 378;
constexpr int kQuality = 94;

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_bare_photos FOLDER\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    long long photos = 0;
    long long bytes = 0;
    for (const QString& name : folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files,
                                                QDir::Name)) {
        QImageReader reader(folder.absoluteFilePath(name));
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "bench_bare_photos: cannot read %s\n", qPrintable(name));
            return 1;
        }
        const QImage scaled = image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kQuality);
        if (!writer.write(scaled)) {
            std::fprintf(stderr, "bench_bare_photos: cannot write %s\n", qPrintable(name));
            return 1;
        }
        ++photos;
        bytes += jpeg.size();
    }
    std::printf("photos=%lld\nbytes=%lld\n", photos, bytes);
    return photos > 0 ? 0 : 1;
}
