// The floor of the batch ticket figures: the least a PDF of N ticket pages
// needs, on Qt alone. Reads the pages written by writeTicketPages (the same
// texts at the same places in the same fonts as the tool's tickets) and draws
// the first N with one QPdfWriter and one QPainter: A4 at 1200 dpi with the
// ticket's 20 mm margins, fonts embedded (Qt's default), one drawText a line.
// A bold face without a bold font file is left to Qt's synthetic bold.
// Given a register, it draws the photos too, as the tickets printed with
// photos have them: the frame's rule and, centred in it, the candidate's
// stored photo at 24 × 32 mm, each read with one SELECT on SQLite's C API,
// decoded once by QImage and drawn once.
//
//   bench_bare_pdf PAGES_FILE N OUT.pdf [REGISTER]
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPdfWriter>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

int fail(const char* why)
{
    std::fprintf(stderr, "bench_bare_pdf: %s\n", why);
    return 1;
}

struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

constexpr double kPhotoWidth = 240;  // page units, 0.1 mm
constexpr double kPhotoHeight = 320;
constexpr double kRule = 3;

// The photo of the candidate with this ID number, decoded; null when none.
QImage photoOf(sqlite3_stmt* select, const QByteArray& id)
{
    sqlite3_reset(select);
    sqlite3_bind_blob(select, 1, id.constData(), static_cast<int>(id.size()), SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW)
        return {};
    const auto* bytes = static_cast<const uchar*>(sqlite3_column_blob(select, 0));
    return QImage::fromData(bytes, sqlite3_column_bytes(select, 0), "JPEG");
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 && arguments.size() != 5)
        return fail("usage: bench_bare_pdf PAGES_FILE N OUT.pdf [REGISTER]");
    QFile pages(arguments[1]);
    if (!pages.open(QIODevice::ReadOnly))
        return fail("cannot read the pages file");
    const long long wanted = arguments[2].toLongLong();

    std::unique_ptr<sqlite3, CloseDatabase> database;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> select;
    if (arguments.size() == 5) {
        sqlite3* opened = nullptr;
        const int status = sqlite3_open_v2(QFile::encodeName(arguments[4]).constData(), &opened,
                                           SQLITE_OPEN_READONLY, nullptr);
        database.reset(opened);
        sqlite3_stmt* prepared = nullptr;
        if (status != SQLITE_OK ||
            sqlite3_prepare_v2(opened, "SELECT jpeg FROM photos WHERE id = ?1", -1, &prepared, nullptr) != SQLITE_OK)
            return fail("cannot read the register's photos");
        select.reset(prepared);
    }

    QPdfWriter writer(arguments[3]);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer))
        return fail("cannot start the PDF");
    const double scale = writer.resolution() / 254.0;  // page units are 0.1 mm
    double ascent = 0;
    long long drawn = 0;
    QByteArray line;
    while (!(line = pages.readLine()).isEmpty()) {
        line.chop(line.endsWith('\n') ? 1 : 0);
        const QList<QByteArray> fields = line.split('\t');
        if (fields[0] == "P") {
            if (drawn == wanted)
                break;
            if (drawn++ > 0)
                writer.newPage();
        } else if (fields[0] == "F" && fields.size() == 4) {
            QFont font;
            font.setFamilies(QString::fromUtf8(fields[1]).split(u','));
            font.setWeight(static_cast<QFont::Weight>(fields[2].toInt()));
            font.setPixelSize(fields[3].toInt());
            font.setStyleStrategy(QFont::PreferOutline);
            font.setHintingPreference(QFont::PreferNoHinting);
            painter.setFont(font);
            ascent = QFontMetricsF(font, &writer).ascent();
        } else if (fields[0] == "T" && fields.size() == 4) {
            painter.drawText(QPointF(fields[1].toInt() * scale, fields[2].toInt() * scale + ascent),
                             QString::fromUtf8(fields[3]));
        } else if (fields[0] == "I" && fields.size() == 6 && select) {
            const QRectF frame(fields[1].toDouble() * scale, fields[2].toDouble() * scale,
                               fields[3].toDouble() * scale, fields[4].toDouble() * scale);
            painter.setPen(QPen(Qt::black, kRule * scale));
            painter.drawRect(frame.adjusted(kRule * scale / 2, kRule * scale / 2, -kRule * scale / 2,
                                            -kRule * scale / 2));
            const QImage photo = photoOf(select.get(), fields[5]);
            if (photo.isNull())
                return fail("a candidate has no photo in the register");
            QSizeF size = photo.size();
            size.scale(kPhotoWidth * scale, kPhotoHeight * scale, Qt::KeepAspectRatio);
            painter.drawImage(QRectF(frame.center().x() - size.width() / 2,
                                     frame.center().y() - size.height() / 2, size.width(), size.height()),
                              photo);
        }
    }
    if (!painter.end())
        return fail("cannot finish the PDF");
    if (drawn != wanted)
        return fail("the pages file holds fewer pages");
    return 0;
}
