#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// A photo of one colour as a JPEG file holds it, for registers and photo
// folders that need a picture and do not look at it. Empty if Qt's JPEG
// plugin is missing: the register then refuses the file, and the test says so.
inline QByteArray plainJpeg(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG"))
        return {};
    return bytes;
}
