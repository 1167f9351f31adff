// The floor of the batch ticket figures: the least a PDF of N ticket pages
// needs, on Qt alone. Reads the pages written by writeTicketPages (the same
// texts at the same places in the same fonts as the tool's tickets) and draws
// the first N with one QPdfWriter and one QPainter: A4 at 1200 dpi with the
// ticket's 20 mm margins, fonts embedded (Qt's default), one drawText a line.
// A bold face without a bold font file is left to Qt's synthetic bold.
//
//   bench_bare_pdf PAGES_FILE N OUT.pdf
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

namespace {

int fail(const char* why)
{
    std::fprintf(stderr, "bench_bare_pdf: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return fail("usage: bench_bare_pdf PAGES_FILE N OUT.pdf");
    QFile pages(arguments[1]);
    if (!pages.open(QIODevice::ReadOnly))
        return fail("cannot read the pages file");
    const long long wanted = arguments[2].toLongLong();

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
        }
    }
    if (!painter.end())
        return fail("cannot finish the PDF");
    if (drawn != wanted)
        return fail("the pages file holds fewer pages");
    return 0;
}
