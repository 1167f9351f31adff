// The pieces the room prints are drawn with, in-process: where a photo goes
// in its box, how a room's exam times are said, and a page table's photo
// column, each a table of cases.
#include "printing/ExamTimeText.h"
#include "printing/FittedImage.h"
#include "printing/PageTable.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

QStringList timesOf(int count)
{
    QStringList times;
    for (int i = 1; i <= count; ++i)
        times << QStringLiteral("2026-06-%1 09:00").arg(i, 2, 10, QChar(u'0'));
    return times;
}

// A photo column between a text column and an empty one, as on a sign-in sheet.
constexpr pagetable::Column kColumns[] = {
    {u"姓名", 30.0, Qt::AlignLeft},
    {u"照片", 15.0, Qt::AlignHCenter, QSizeF(12.0, 16.0)},
    {u"签名", 30.0, Qt::AlignLeft},
};
constexpr pagetable::Style kStyle{11.0, 10.0, 8.0, 1.5};

}  // namespace

class PrintingPartsTest : public QObject {
    Q_OBJECT

private slots:
    void photoFitsItsBoxCentred_data();
    void photoFitsItsBoxCentred();
    void examTimes_data();
    void examTimes();
    void photoColumn_data();
    void photoColumn();
};

void PrintingPartsTest::photoFitsItsBoxCentred_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRectF>("placed");
    // Into a 3:4 box 30 × 40 at (10, 20).
    QTest::newRow("wide: the box's width, centred top to bottom") << QSizeF(400, 300) << QRectF(10, 28.75, 30, 22.5);
    QTest::newRow("tall: the box's height, centred side to side") << QSizeF(100, 400) << QRectF(20, 20, 10, 40);
    QTest::newRow("3:4 and small: grows to the whole box") << QSizeF(3, 4) << QRectF(10, 20, 30, 40);
    QTest::newRow("a stored photo, a shade taller than 3:4: the box's height")
        << QSizeF(283, 378) << QRectF(10.0265, 20, 29.947, 40);
    QTest::newRow("no pixels: nothing") << QSizeF(0, 0) << QRectF();
}

void PrintingPartsTest::photoFitsItsBoxCentred()
{
    QFETCH(QSizeF, image);
    QFETCH(QRectF, placed);
    const QRectF box(10, 20, 30, 40);
    const QRectF got = fittedimage::placed(image, box);
    QCOMPARE(got.isEmpty(), placed.isEmpty());
    if (placed.isEmpty())
        return;
    const QString shown =
        QStringLiteral("%1,%2 %3×%4").arg(got.left()).arg(got.top()).arg(got.width()).arg(got.height());
    QVERIFY2(qAbs(got.left() - placed.left()) < 1e-3 && qAbs(got.top() - placed.top()) < 1e-3 &&
                 qAbs(got.width() - placed.width()) < 1e-3 && qAbs(got.height() - placed.height()) < 1e-3,
             qPrintable(shown));
    QVERIFY(box.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(got));
}

void PrintingPartsTest::examTimes_data()
{
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("sheetLine");
    QTest::addColumn<QStringList>("doorLines");
    QTest::newRow("none") << 0 << QStringLiteral(u"考试时间：—") << QStringList();
    QTest::newRow("one") << 1 << QStringLiteral(u"考试时间：2026-06-01 09:00") << timesOf(1);
    QTest::newRow("four: the door's four lines")
        << 4
        << QStringLiteral(u"考试时间：2026-06-01 09:00；2026-06-02 09:00；2026-06-03 09:00；2026-06-04 09:00")
        << timesOf(4);
    QTest::newRow("five: the door's count on its fourth line")
        << 5 << QStringLiteral(u"考试时间：%1").arg(timesOf(5).join(u'；'))
        << (timesOf(3) << QStringLiteral(u"等 5 种考试时间"));
    QTest::newRow("six: all on the sheet") << 6 << QStringLiteral(u"考试时间：%1").arg(timesOf(6).join(u'；'))
                                           << (timesOf(3) << QStringLiteral(u"等 6 种考试时间"));
    QTest::newRow("seven: the sheet's count after six")
        << 7 << QStringLiteral(u"考试时间：%1 等 7 种").arg(timesOf(6).join(u'；'))
        << (timesOf(3) << QStringLiteral(u"等 7 种考试时间"));
}

void PrintingPartsTest::examTimes()
{
    QFETCH(int, times);
    QFETCH(QString, sheetLine);
    QFETCH(QStringList, doorLines);
    QCOMPARE(examtimetext::sheetLine(timesOf(times)), sheetLine);
    QCOMPARE(examtimetext::doorLines(timesOf(times)), doorLines);
}

void PrintingPartsTest::photoColumn_data()
{
    QTest::addColumn<bool>("withPhoto");
    QTest::addColumn<QColor>("inBox");  // the photo is red
    QTest::newRow("with a photo") << true << QColor(Qt::red);
    QTest::newRow("without one: the cell stays blank") << false << QColor(Qt::white);
}

void PrintingPartsTest::photoColumn()
{
    QFETCH(bool, withPhoto);
    QFETCH(QColor, inBox);
    QImage page(400, 200, QImage::Format_RGB32);
    page.setDotsPerMeterX(5000);  // 127 dpi, 5 pixels to the millimetre
    page.setDotsPerMeterY(5000);
    page.fill(Qt::white);
    const pagetable::Table table(page, kColumns, kStyle);

    // The photo column makes the row tall enough for its box, though the
    // row's values need less and its photo may be missing.
    const pagetable::RowLayout layout = table.measure({QStringLiteral(u"张伟")});
    QCOMPARE(layout.height, (16.0 + 2 * 1.5) * 5);

    QImage photo(30, 40, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const std::vector<QImage> images = withPhoto ? std::vector<QImage>{photo} : std::vector<QImage>{};
    QPainter painter(&page);
    painter.setPen(Qt::NoPen);
    const double bottom = table.drawRow(painter, {QStringLiteral(u"张伟")}, layout, 0, 0, images);
    painter.end();
    QCOMPARE(bottom, layout.height);

    // The photo's 12 × 16 mm box centred in its cell, from 30 mm to 45 mm
    // across: the photo just inside the box, white just outside it and in
    // the signature's cell.
    const int middle = qRound(layout.height / 2);
    QCOMPARE(page.pixelColor(5 * 32, middle), inBox);
    QCOMPARE(page.pixelColor(5 * 43, middle), inBox);
    QCOMPARE(page.pixelColor(5 * 37, middle - 5 * 7), inBox);
    QCOMPARE(page.pixelColor(5 * 37, middle + 5 * 7), inBox);
    QCOMPARE(page.pixelColor(5 * 37, 2), QColor(Qt::white));
    QCOMPARE(page.pixelColor(5 * 31, middle), QColor(Qt::white));
    QCOMPARE(page.pixelColor(5 * 60, middle), QColor(Qt::white));
}

QTEST_MAIN(PrintingPartsTest)
#include "test_printing_parts.moc"
