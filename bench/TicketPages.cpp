/*
 * Turns the first N generated candidates into a plain text file of drawing steps. Each row goes
 * through the ticket page's own layout, whose font steps become resolved families, weight and
 * pixel size and whose other steps become placed text. The pages gather in memory and reach the
 * disk in one write, under a temporary name until complete.
 */
#include "TicketPages.h"

#include "BenchSheets.h"

#include "cli/TicketPhotos.h"

#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "printing/FontFaces.h"
#include "ticket/TicketPage.h"

#include <QFile>
#include <QStringList>

namespace {

constexpr int kDotsPerInch = 1200;  // QPrinter::HighResolution's and QPdfWriter's

}  // namespace

bool writeTicketPages(const QString& path, long long candidates)
{
    const QString partial = path + QStringLiteral(".partial");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Read once, so that every page is laid out for the same date even if midnight passes
    // meanwhile.
    const CalendarDate today = SystemClock().today();
    const QRectF frame = ticketPhotoFrame();
    // The frame is the same on each page; the closing tab leaves room for the candidate's ID
    // number.
    const QByteArray frameLine = "I\t" + QByteArray::number(frame.x(), 'f', 3) + '\t' +
                                 QByteArray::number(frame.y(), 'f', 3) + '\t' +
                                 QByteArray::number(frame.width(), 'f', 3) + '\t' +
                                 QByteArray::number(frame.height(), 'f', 3) + '\t';
    QByteArray out;
    for (long long number = 1; number <= candidates; ++number) {
        const benchsheets::Row row = benchsheets::row(number);
        const Text name = textcodec::toText(row[0]), id = textcodec::toText(row[1]),
                   admission = textcodec::toText(row[2]), time = textcodec::toText(row[3]);
        const TicketParticulars particulars{name, id, admission, time};
        out += "P\n";
        for (const PageStep& step : ticketPage(particulars, today)) {
            if (step.kind == PageStep::Kind::Font) {
                // A font of size N has an em of 2N page units of 0.1 mm.
                const int pixels = qRound(2.0 * step.fontSize * kDotsPerInch / 254.0);
                // A font of size 12 comes to 2 × 12 × 1200 / 254 = 113.4, rounded to 113 pixels.
                const QFont font = fontfaces::ticketFont(step.fontFace, pixels);
                out += "F\t" + font.families().join(u',').toUtf8() + '\t' +
                       QByteArray::number(font.weight()) + '\t' + QByteArray::number(pixels) + '\n';
            } else {
                out += "T\t" + QByteArray::number(step.x) + '\t' + QByteArray::number(step.y) +
                       '\t' + textcodec::fromText(step.text).toUtf8() + '\n';
            }
        }
        out += frameLine + row[1].toLatin1() + '\n';
    }
    // QFile buffers writes, so a full disk may show only at the flush. Returning here leaves the
    // previous file at `path` untouched.
    if (file.write(out) != out.size() || !file.flush())
        return false;
    file.close();
    QFile::remove(path);
    return QFile::rename(partial, path);
}
