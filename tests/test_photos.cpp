/*
 * Runs the register tool on candidate lists and on photos made here in code, then checks what the
 * register holds, what was said on standard error and which files are left. initTestCase() does
 * one large import whose register and output stay in the members for the first three tests; the
 * others each work in a folder of their own. A photo is encoded to bytes, written into a folder or
 * zip under a candidate's ID or admission number, imported, and read back through PhotoReader. As
 * JPEG loses a little, pixels are judged by mean grey or by colour within a tolerance.
 */
#include "lookup/CandidateLookup.h"
#include "register/PhotoStore.h"
#include "register/RecordStore.h"
#include "support/RegisterTool.h"
#include "support/ToolFixture.h"
#include "support/WorkFolder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row of a candidate list. A photo belongs to the candidate whose idNumber or admissionNumber
// is its file name without the extension.
struct Candidate {
    const char16_t* name;
    const char* idNumber;
    const char* admissionNumber;
};

// Each with a right check character.
constexpr Candidate kCandidates[] = {
    {u"张伟", "110105199405164657", "HPJX-01-01"},     // sideways, by ID
    {u"王芳", "510107197708041927", "HPJX-01-02"},     // CMYK, by admission number
    {u"苏晴", "310115198104115726", "YPSF-02-16"},     // greyscale, by ID
    {u"李娜", "11010519500101008X", "ABCD-01-04"},     // PNG with alpha, by admission number
    {u"刘洋", "110105195101010001", "ABCD-01-05"},     // tiny, by ID
    {u"陈静", "110105195201010009", "ABCD-01-06"},     // landscape, by ID
    {u"杨帆", "110105195301010006", "ABCD-01-07"},     // no photo
};

// Makes the CSV that the import reads, with the last column left empty: the second candidate gives
// "王芳,510107197708041927,HPJX-01-02,2026-06-07 09:00-11:00,". The three values go into one arg()
// call, which fills the places in a single pass, so a value is not itself searched for places to
// fill.
QByteArray sheetOf(std::initializer_list<Candidate> candidates)
{
    QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (const Candidate& c : candidates)
        sheet += QStringLiteral(u"%1,%2,%3,2026-06-07 09:00-11:00,\n")
                     .arg(QString::fromUtf16(c.name), QLatin1String(c.idNumber), QLatin1String(c.admissionNumber));
    return sheet.toUtf8();
}

// An array cannot be passed as an initializer_list, so the full list has a loop of its own. Its
// columns must stay the same as those of sheetOf().
QByteArray allCandidatesSheet()
{
    QString sheet = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (const Candidate& c : kCandidates)
        sheet += QStringLiteral(u"%1,%2,%3,2026-06-07 09:00-11:00,\n")
                     .arg(QString::fromUtf16(c.name), QLatin1String(c.idNumber), QLatin1String(c.admissionNumber));
    return sheet.toUtf8();
}

// Encodes in memory, as "jpeg" or "png". The quality of 90 keeps the JPEG loss small against the
// tolerances of the pixel checks; PNG is lossless in any case.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// A portrait as a person sees it: dark hair and face above, a light shirt below.
QImage uprightPortrait(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The dark half is what later tells which side is up: the mean grey is near 20 in the top
    // third and 255 in the bottom third.
    painter.fillRect(0, 0, width, height / 2, QColor(20, 20, 20));
    return image;
}

// What a phone writes: the pixels as the sensor lay (turned a quarter to the
// left), and an EXIF orientation saying "turn right to view" (6).
QByteArray sidewaysWithOrientationTag()
{
    // 600 × 800 turns into 800 × 600 with the dark half on the left. An import that ignores the
    // tag would take it for a landscape photo and crop it.
    const QImage stored = uprightPortrait(600, 800).transformed(QTransform().rotate(-90));
    QByteArray jpeg = encoded(stored, "jpeg");
    const QByteArray exif = QByteArray::fromHex(
        "FFE10022"                  // APP1, 34 bytes
        "457869660000"              // "Exif\0\0"
        "4D4D002A00000008"          // big-endian TIFF, first IFD at 8
        "0001"                      // one entry
        "011200030000000100060000"  // Orientation, SHORT, 1, value 6
        "00000000");                // no next IFD
    // After the JFIF segment, where a camera's EXIF stands.
    const int app0Length = (static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]);
    // The start marker and the APP0 marker take 4 bytes, and APP0's length counts its own two
    // bytes, so the segment ends at 4 + length, at byte 20 for the usual length of 16. The
    // inserted segment's 34 are counted the same way: 2 + 6 + 8 + 2 + 12 + 4.
    jpeg.insert(4 + app0Length, exif);
    return jpeg;
}

// Empty when ImageMagick's convert is not on PATH; initTestCase() keeps that answer in
// haveConvert_.
QString convertTool() { return QStandardPaths::findExecutable(QStringLiteral("convert")); }

// A CMYK JPEG as ImageMagick writes it (Adobe marker, inverted values) of
// one flat sRGB colour.
QByteArray cmykJpeg(const QString& folder, QColor colour)
{
    const QString rgb = folder + QStringLiteral("/rgb.png");
    const QString cmyk = folder + QStringLiteral("/cmyk.jpg");
    QImage image(600, 800, QImage::Format_RGB32);
    image.fill(colour);
    image.save(rgb);
    // execute() returns the exit code, or a negative number if the program does not start or
    // crashes; either gives an empty array.
    if (QProcess::execute(convertTool(), {rgb, QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
                                          QStringLiteral("-quality"), QStringLiteral("95"), cmyk}) != 0)
        return {};
    QFile file(cmyk);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    // The folder is the tests' shared work folder, so both helper files are removed once the bytes
    // are in memory.
    QFile::remove(rgb);
    QFile::remove(cmyk);
    return bytes;
}

// Transparent all round, an opaque red disc in the middle.
QByteArray pngWithAlpha()
{
    QImage image(600, 800, QImage::Format_ARGB32);
    // Qt::transparent is black with alpha 0. An import that merely dropped the alpha channel would
    // therefore give black surroundings, while the test asks for white.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(220, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(300, 400), 150, 150);
    // Ended by hand so that nothing is still painting on the image when it is encoded.
    painter.end();
    return encoded(image, "png");
}

// Red, green and blue thirds from left to right.
QByteArray landscape()
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    // The thirds are 267 + 266 + 267 = 800 columns wide. A centred 3:4 crop keeps columns 175 to
    // 624, that is 92 red, 266 green and 92 blue ones, so a crop that is off centre shows at the
    // edges.
    painter.fillRect(0, 0, 267, 600, Qt::red);
    painter.fillRect(267, 0, 266, 600, Qt::green);
    painter.fillRect(533, 0, 267, 600, Qt::blue);
    painter.end();
    return encoded(image, "jpeg");
}

// A few kilobytes that claim 10000 × 10000 pixels.
QByteArray decompressionBomb()
{
    // One bit per pixel keeps the image at about 12.5 MB here instead of 400 MB at four bytes, and
    // a single value all over compresses to next to nothing.
    QImage image(10000, 10000, QImage::Format_Mono);
    image.fill(0);
    return encoded(image, "png");
}

// The name may hold subfolders, which are made first. A failed QVERIFY leaves this helper and not
// the calling test, but QtTest has then marked the test as failed.
void writeIn(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(folder + u'/' + name).absolutePath()));
    writeFile(folder + u'/' + name, bytes);
}

// Debian's own Python, whatever else is on PATH.
QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

// A zip of the folder's files, its paths kept, made by Python's zipfile.
void zipFolder(const QString& folder, const QString& zipPath)
{
    // Entry names are taken relative to the folder's parent, so they begin with the folder's own
    // name. That is why the messages checked later read "照片.zip:照片/…".
    const QString script = QStringLiteral(
        "import os, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for root, _, files in os.walk(sys.argv[1]):\n"
        "        for f in files:\n"
        "            p = os.path.join(root, f)\n"
        "            z.write(p, os.path.relpath(p, os.path.dirname(sys.argv[1])))\n");
    QCOMPARE(QProcess::execute(python(), {QStringLiteral("-c"), script, folder, zipPath}), 0);
}

// Gives a null image for anything that is not a JPEG by its content. QImageReader does not apply
// an EXIF orientation unless told to, so a stored photo looks upright here only if its pixels are.
QImage decodedPhoto(const StoredPhoto& photo)
{
    QBuffer buffer;
    buffer.setData(photo.jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format() != "jpeg")
        return {};
    return reader.read();
}

// The mean grey of a band of rows, 0 black to 255 white.
int meanGrey(const QImage& image, int fromRow, int toRow)
{
    // The row toRow is not included. The pixels are counted along with x, and an empty band gives
    // -1 instead of a division by zero.
    long long sum = 0;
    long long count = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.width(); ++x, ++count)
            sum += qGray(image.pixel(x, y));
    return count ? static_cast<int>(sum / count) : -1;
}

// Each channel is compared by itself: with a tolerance of 8, rgb(205,50,30) is near
// rgb(200,50,30), but rgb(209,50,30) is not.
bool near(QRgb pixel, QColor expected, int tolerance)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

Text idText(const char* idNumber) { return Text::fromBytes(idNumber); }

}  // namespace

// initTestCase() fills the members, and the tests after it read them without changing them. A test
// that needs to alter a register makes or copies its own.
class PhotosTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void storesEachPhotoReadyForPrint_data();
    void storesEachPhotoReadyForPrint();
    void importSaysWhatItDid();
    void windowOpensRegisterWithPhotos();
    void refusesPhotos_data();
    void refusesPhotos();
    void skipInvalidGoesOnWithoutThem();
    void photosCommandAddsAndReplaces();
    void missingPhotoFolderNamedInTheCommandsWords_data();
    void missingPhotoFolderNamedInTheCommandsWords();
    void namesEachFileSkipped_data();
    void namesEachFileSkipped();
    void aZipEntryLargerThanItsDirectorySays();
    void damagedStoredPhotosAreSaid_data();
    void damagedStoredPhotosAreSaid();

private:
    // Lives as long as the test object, so the file at registerPath_ stays there for each test
    // that opens it.
    QTemporaryDir work_;
    QString registerPath_;
    // What the shared import printed and how it ended, kept for importSaysWhatItDid().
    ToolRun import_;
    // Without convert, no CMYK photo is written, and the row that looks for it is skipped.
    bool haveConvert_ = false;
};

void PhotosTest::initTestCase()
{
    QVERIFY(work_.isValid());
    haveConvert_ = !convertTool().isEmpty();
    // The folder mixes what an import has to cope with: subfolders, an extension in capitals,
    // names by ID and by admission number, a name that is nobody's and a file that is no image.
    // The last candidate is left without a photo on purpose.
    const QString photos = work_.filePath(QStringLiteral(u"照片"));
    writeIn(photos, QStringLiteral(u"一班/110105199405164657.jpg"), sidewaysWithOrientationTag());
    if (haveConvert_)
        writeIn(photos, QStringLiteral(u"一班/HPJX-01-02.jpg"), cmykJpeg(work_.path(), QColor(200, 50, 30)));
    writeIn(photos, QStringLiteral(u"二班/310115198104115726.jpeg"),
            encoded(uprightPortrait(450, 600, QImage::Format_Grayscale8), "jpeg"));
    writeIn(photos, QStringLiteral(u"ABCD-01-04.PNG"), pngWithAlpha());
    writeIn(photos, QStringLiteral(u"110105195101010001.jpg"), encoded(uprightPortrait(120, 160), "jpeg"));
    writeIn(photos, QStringLiteral(u"110105195201010009.jpg"), landscape());
    writeIn(photos, QStringLiteral(u"999999999999999999.jpg"), encoded(uprightPortrait(300, 400), "jpeg"));
    writeIn(photos, QStringLiteral(u"说明.txt"), "photos of the candidates\n");
    zipFolder(photos, work_.filePath(QStringLiteral(u"照片.zip")));
    writeFile(work_.filePath(QStringLiteral(u"名单.csv")), allCandidatesSheet());

    // The names are relative to the work folder, which the tool is started in.
    import_ = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("--photos"),
                               QStringLiteral(u"照片.zip"), QStringLiteral("-o"), QStringLiteral(u"带照片.edb")},
                              work_.path());
    // The tool's own words are shown on failure; the tests below could not tell a failed import
    // from a wrong one.
    QVERIFY2(import_.exitCode == 0, qPrintable(import_.err));
    registerPath_ = work_.filePath(QStringLiteral(u"带照片.edb"));
}

void PhotosTest::storesEachPhotoReadyForPrint_data()
{
    QTest::addColumn<QByteArray>("idNumber");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("looks");  // what to check in the pixels

    // 378 × 3 / 4 is 283.5, so 283 × 378 is the 3:4 portrait to within a pixel. The larger photos
    // are brought down to it, while the 120 × 160 one keeps its size.
    QTest::newRow("sideways, EXIF orientation applied") << QByteArray("110105199405164657") << QSize(283, 378)
                                                         << QStringLiteral("dark on top");
    QTest::newRow("CMYK JPEG, colours kept") << QByteArray("510107197708041927") << QSize(283, 378)
                                             << QStringLiteral("rgb(200,50,30)");
    QTest::newRow("greyscale JPEG") << QByteArray("310115198104115726") << QSize(283, 378)
                                    << QStringLiteral("dark on top");
    QTest::newRow("PNG with alpha, on white") << QByteArray("11010519500101008X") << QSize(283, 378)
                                              << QStringLiteral("red on white");
    QTest::newRow("tiny, never upscaled") << QByteArray("110105195101010001") << QSize(120, 160)
                                          << QStringLiteral("dark on top");
    QTest::newRow("landscape, centre cropped to 3:4") << QByteArray("110105195201010009") << QSize(283, 378)
                                                      << QStringLiteral("green middle");
}

void PhotosTest::storesEachPhotoReadyForPrint()
{
    QFETCH(QByteArray, idNumber);
    QFETCH(QSize, size);
    QFETCH(QString, looks);
    // Without convert, this candidate has no photo in the register, and the checks below would
    // fail for want of the tool alone.
    if (looks.startsWith(QStringLiteral("rgb")) && !haveConvert_)
        QSKIP("ImageMagick's convert makes the CMYK file");

    PhotoReader reader;
    QVERIFY(reader.open(registerPath_));
    QVERIFY(reader.hasPhotos());
    const std::optional<StoredPhoto> photo = reader.photoFor(idText(idNumber.constData()));
    QVERIFY(photo);
    // The width and height kept in the register and, further down, those of the decoded JPEG must
    // both be the expected size, so that the two cannot drift apart.
    QCOMPARE(QSize(photo->width, photo->height), size);
    const QImage image = decodedPhoto(*photo);
    QVERIFY2(!image.isNull(), "the stored photo is a JPEG");
    QCOMPARE(image.size(), size);

    const int h = image.height();
    if (looks == u"dark on top") {
        // The outer thirds are compared because they stay clear of the seam in the middle: at 378
        // rows they are 0 to 125 and 252 to 377, the seam is at 189. A photo left on its side
        // would have a mean of about 137 in both bands and fail both tests.
        QVERIFY2(meanGrey(image, 0, h / 3) < 60, qPrintable(QString::number(meanGrey(image, 0, h / 3))));
        QVERIFY2(meanGrey(image, 2 * h / 3, h) > 200, qPrintable(QString::number(meanGrey(image, 2 * h / 3, h))));
    } else if (looks == u"red on white") {
        // The points near the corners lie outside the disc, where the PNG was transparent; the one
        // in the middle lies inside it.
        QVERIFY(near(image.pixel(3, 3), Qt::white, 8));
        QVERIFY(near(image.pixel(image.width() - 4, h - 4), Qt::white, 8));
        QVERIFY(near(image.pixel(image.width() / 2, h / 2), QColor(220, 0, 0), 16));
    } else if (looks == u"green middle") {
        // 450 of the 800 columns kept, from 175: red, then green, then blue.
        QVERIFY(near(image.pixel(image.width() / 2, h / 2), Qt::green, 16));
        // The 92 red columns of the crop shrink to 92 × 283 / 450, about 57, so a column 5 from
        // the edge lies well inside the red, and its counterpart well inside the blue.
        QVERIFY(near(image.pixel(5, h / 2), Qt::red, 24));
        QVERIFY(near(image.pixel(image.width() - 6, h / 2), Qt::blue, 24));
    } else {
        // ImageMagick's own CMYK to sRGB conversion gives the colour back
        // within a step or two; an inverted Adobe CMYK would be far off.
        QVERIFY2(near(image.pixel(image.width() / 2, h / 2), QColor(200, 50, 30), 8),
                 qPrintable(QColor(image.pixel(image.width() / 2, h / 2)).name()));
    }
}

void PhotosTest::importSaysWhatItDid()
{
    const QString& err = import_.err;
    QVERIFY2(err.contains(QStringLiteral(u"照片 %1 张，1 名考生没有照片").arg(haveConvert_ ? 6 : 5)), qPrintable(err));
    // The name belongs to no candidate, so the file is warned about and the import still succeeds;
    // the end of this test checks that nothing was stored for it.
    QVERIFY2(err.contains(QStringLiteral(u"照片.zip:照片/999999999999999999.jpg: 警告：文件名“999999999999999999”"
                                         u"不是任何考生的身份证号码或准考证号")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(u"110105195101010001.jpg: 警告：照片只有 120 × 160 像素")), qPrintable(err));
    // 600 rows allow 600 × 3 / 4 = 450 columns at 3:4, hence 450 × 600.
    QVERIFY2(err.contains(QStringLiteral(u"110105195201010009.jpg: 警告：照片为 800 × 600 像素，不是 3:4 竖幅，"
                                         u"已居中裁成 450 × 600")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(u"跳过 1 个不是 JPEG 或 PNG 的文件：照片.zip:照片/说明.txt")), qPrintable(err));
    // A sideways photo is upright after its tag, not cropped.
    QVERIFY2(!err.contains(QStringLiteral(u"110105199405164657.jpg: 警告")), qPrintable(err));
    // Everything the import has to say goes to standard error; standard output stays empty.
    QVERIFY(import_.out.isEmpty());
    QCOMPARE(modeOf(registerPath_), mode_t(0600));

    PhotoReader reader;
    QVERIFY(reader.open(registerPath_));
    // The first is the candidate without a photo, the second the file name that is nobody's.
    QVERIFY(!reader.photoFor(idText("110105195301010006")));
    QVERIFY(!reader.photoFor(idText("999999999999999999")));
}

void PhotosTest::windowOpensRegisterWithPhotos()
{
    WorkFolder folder;
    // The copy bears the name kRegisterFile because the store below is opened by that bare name
    // and the window is given no path at all. It also keeps the shared register out of the
    // window's reach.
    QVERIFY(QFile::copy(registerPath_, folder.file(kRegisterFile)));
    // Compared again at the end: opening, searching and closing must not change a byte of the
    // register.
    const QByteArray before = fileDigest(folder.file(kRegisterFile));

    const SqliteProbe probe(folder.file(kRegisterFile));
    QCOMPARE(probe.rows("PRAGMA user_version").value(0).value(0), QByteArray("1"));
    // The five columns of the sheet; the photos must not show up as a sixth field.
    QCOMPARE(probe.rows("SELECT count(*) FROM fields").value(0).value(0), QByteArray("5"));
    {
        // The block closes the store before the window opens the same file.
        RecordStore store;
        QVERIFY(store.open(textcodec::toText(kRegisterFile)));
        const auto found = findCandidate(store, idText("110105195201010009"));
        QVERIFY(found);
        // The name is the first column of the sheet, so it is value 0.
        QCOMPARE(textcodec::fromText(found->values[0]), QStringLiteral(u"陈静"));
    }

    RecordingPrintService printer;
    FixedClock clock;
    Application tool(printer, clock);
    tool.start();
    auto* search = tool.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框1"));
    QVERIFY(search);
    // This is the candidate without a photo, who must be found in a register with photos like the
    // others.
    QTest::keyClicks(search, QStringLiteral("110105195301010006"));
    QTest::mouseClick(tool.window().findChild<QPushButton*>(QStringLiteral(u"按钮1")), Qt::LeftButton);
    QCOMPARE(tool.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框_姓名"))->text(), QStringLiteral(u"杨帆"));
    // Closed before the digest is taken, so that a write on closing would be noticed too.
    tool.window().close();
    QCOMPARE(fileDigest(folder.file(kRegisterFile)), before);
}

void PhotosTest::refusesPhotos_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("said");

    // Each row gives a second file for the import, placed beside a good photo, and the reason with
    // which it must be refused.
    QTest::newRow("named .jpg, not an image") << QStringLiteral("510107197708041927.jpg")
                                              << QByteArray("<html>not found</html>\n")
                                              << QStringLiteral(u"不是能读出的图片");
    // libpng, inside Qt, would print its own line to standard error for these.
    QTest::newRow("a PNG cut short") << QStringLiteral("510107197708041927.png")
                                     << encoded(uprightPortrait(300, 400), "png").chopped(200)
                                     << QStringLiteral(u"不是能读出的图片");
    // The width stands at byte 16 of a PNG, after the 8-byte signature and the length and type of
    // the first chunk. It becomes 65536 while the chunk's checksum stays the old one. The length 4
    // is given because the bytes hold zeros, at which a plain string would end.
    QTest::newRow("a PNG whose header is damaged")
        << QStringLiteral("510107197708041927.png")
        << encoded(uprightPortrait(300, 400), "png").replace(16, 4, QByteArray("\x00\x01\x00\x00", 4))
        << QStringLiteral(u"不是能读出的图片");
    // 10000 × 10000 is 100 million pixels, twice the limit of 50 million (5000 万).
    QTest::newRow("decompression bomb, refused by its header")
        << QStringLiteral("HPJX-01-02.png") << decompressionBomb()
        << QStringLiteral(u"图片为 10000 × 10000 像素，超过照片的上限 5000 万像素");
    // Sizes that would round alike are said in bytes, not as "20.0 MB, over 20.0 MB".
    QTest::newRow("a byte over 20 MB") << QStringLiteral("510107197708041927.jpg") << QByteArray(20'000'001, '\xFF')
                                       << QStringLiteral(u"文件有 20000001 字节，超过照片的上限 20000000 字节（20.0 MB）");
    // A megabyte is a million bytes here: 23,456,789 bytes are said as 23.5 MB.
    QTest::newRow("over 20 MB") << QStringLiteral("510107197708041927.jpg") << QByteArray(23'456'789, '\xFF')
                                << QStringLiteral(u"文件有 23.5 MB，超过照片的上限 20.0 MB");
    // HPJX-01-01 is the admission number of the candidate whose photo already lies in the folder
    // under the ID number, so two names lead to one person.
    QTest::newRow("two photos for one candidate")
        << QStringLiteral("HPJX-01-01.png") << encoded(uprightPortrait(300, 400), "png")
        << QStringLiteral(u"与 照片/110105199405164657.jpg 是同一名考生（身份证号码 110105199405164657）的照片");
}

void PhotosTest::refusesPhotos()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, said);

    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheetOf({kCandidates[0], kCandidates[1]}));
    // A good photo for the first candidate, so that a refusal is seen to hold back what could have
    // been imported as well.
    writeIn(folder.file(QStringLiteral(u"照片")), QStringLiteral("110105199405164657.jpg"),
            encoded(uprightPortrait(300, 400), "jpeg"));
    // Put into a subfolder, which the message must then name as part of the path.
    writeIn(folder.file(QStringLiteral(u"照片")), QStringLiteral(u"子目录/") + file, bytes);

    const ToolRun run = runRegisterTool(
        {QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("--photos"), QStringLiteral(u"照片")},
        folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"照片/子目录/%1: 错误：%2").arg(file, said)), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"没有写入名册")), qPrintable(run.err));
    // Our words only: no library's own line among them.
    QVERIFY2(!run.err.contains(QStringLiteral("libpng")) && !run.err.contains(QStringLiteral("JPEG")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(folder.file(kRegisterFile)));
    // Folders are not listed, so the photo folder does not count; hidden files are, so a draft
    // left behind under a dotted name would.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // the sheet alone
}

void PhotosTest::skipInvalidGoesOnWithoutThem()
{
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheetOf({kCandidates[0], kCandidates[1], kCandidates[2]}));
    const QString photos = folder.file(QStringLiteral(u"照片"));
    // One good photo, one with too many pixels and one that is no image behind its .jpg name: of
    // the three candidates, one keeps a photo and two go without.
    writeIn(photos, QStringLiteral("110105199405164657.jpg"), encoded(uprightPortrait(300, 400), "jpeg"));
    writeIn(photos, QStringLiteral("HPJX-01-02.png"), decompressionBomb());
    writeIn(photos, QStringLiteral("310115198104115726.jpg"), "GIF89a");

    const ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv"),
                                         QStringLiteral("--photos"), QStringLiteral(u"照片"),
                                         QStringLiteral("--skip-invalid"), QStringLiteral(u"拒绝.csv")},
                                        folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"照片 1 张，2 名考生没有照片；2 张照片被拒绝，见 拒绝.csv")),
             qPrintable(run.err));
    // Refusing a photo does not refuse its candidate, so all three rows are in the register.
    QCOMPARE(registerRows(folder.file(kRegisterFile)).size(), 3);
    PhotoReader reader;
    QVERIFY(reader.open(folder.file(kRegisterFile)));
    QVERIFY(reader.photoFor(idText("110105199405164657")));
    QVERIFY(!reader.photoFor(idText("510107197708041927")));

    QFile rejects(folder.file(QStringLiteral(u"拒绝.csv")));
    QVERIFY(rejects.open(QIODevice::ReadOnly));
    // The byte order mark at the start is taken out; the heading would not begin with "行号"
    // otherwise.
    const QStringList lines = QString::fromUtf8(rejects.readAll()).remove(QChar(0xFEFF)).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith(QStringLiteral(u"行号,文件,姓名,")), qPrintable(lines[0]));
    // The first field, the line number, is empty because a photo comes from no line of the sheet.
    // The ID number stands before HPJX, digits before letters, although the photos were written in
    // the other order.
    QVERIFY2(lines[1].startsWith(QStringLiteral(u",照片/310115198104115726.jpg,")), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral(u",照片/HPJX-01-02.png,")), qPrintable(lines[2]));
    QCOMPARE(modeOf(rejects.fileName()), mode_t(0600));
    QCOMPARE(modeOf(folder.file(kRegisterFile)), mode_t(0600));
}

// An entry whose directory says 1000 bytes and which inflates to 21 MB: the
// refusal says that, not "20.0 MB, over the limit of 20.0 MB".
void PhotosTest::aZipEntryLargerThanItsDirectorySays()
{
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheetOf({kCandidates[0]}));
    // The uncompressed size stands at offset 22 of an entry's local header and at offset 24 of its
    // central one. Both are set to 1000, while the data still inflates to 21,000,002 bytes. With a
    // single entry in the zip, the first match of each signature is the right one.
    const QString script = QStringLiteral(
        "import struct, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('110105199405164657.jpg', b'\\xff\\xd8' + bytes(21000000))\n"
        "data = bytearray(open(sys.argv[1], 'rb').read())\n"
        "local = data.find(b'PK\\x03\\x04'); central = data.find(b'PK\\x01\\x02')\n"
        "struct.pack_into('<I', data, local + 22, 1000)\n"
        "struct.pack_into('<I', data, central + 24, 1000)\n"
        "open(sys.argv[1], 'wb').write(data)\n");
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    QCOMPARE(QProcess::execute(python, {QStringLiteral("-c"), script, folder.file(QStringLiteral(u"照片.zip"))}), 0);
    const ToolRun run = runRegisterTool(
        {QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("--photos"), QStringLiteral(u"照片.zip")},
        folder.path());
    QCOMPARE(run.exitCode, 1);
    // The message must give both the size claimed by the directory and the limit that was passed
    // while unpacking.
    QVERIFY2(run.err.contains(QStringLiteral(u"照片.zip:110105199405164657.jpg: 错误：zip 的目录说这个文件有 1000 字节，"
                                             u"解压出来却超过照片的上限 20.0 MB")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(folder.file(kRegisterFile)));
}

// A stored photo that no longer decodes (damaged in the file, or cut off):
// check says it by record and masked ID and fails, and the prints that show
// photos warn of the empty frame they print instead.
void PhotosTest::damagedStoredPhotosAreSaid_data()
{
    QTest::addColumn<QString>("damage");  // SQL on the photos of a register of kCandidates[0] and [2]
    // FFD8 and FFD9 open and close a JPEG, so a check that looked at the markers alone would
    // accept this. The ID is cast because SQLite never holds a text equal to a blob: without the
    // cast the update would touch no row.
    QTest::newRow("bytes overwritten after the JPEG marker")
        << QStringLiteral("UPDATE photos SET jpeg = x'FFD8' || randomblob(2000) || x'FFD9' WHERE id = CAST('310115198104115726' AS BLOB)");
    // On a blob, substr() and length() count bytes, so the second half is lost and the start
    // marker stays.
    QTest::newRow("cut off") << QStringLiteral("UPDATE photos SET jpeg = substr(jpeg, 1, length(jpeg) / 2) "
                                               "WHERE id = CAST('310115198104115726' AS BLOB)");
    // These four bytes are the beginning of a PNG signature.
    QTest::newRow("not a JPEG at all") << QStringLiteral("UPDATE photos SET jpeg = x'89504E47' WHERE id = CAST('310115198104115726' AS BLOB)");
}

void PhotosTest::damagedStoredPhotosAreSaid()
{
    QFETCH(QString, damage);
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheetOf({kCandidates[0], kCandidates[2]}));
    writeIn(folder.file(QStringLiteral(u"照片")), QStringLiteral("110105199405164657.jpg"),
            encoded(uprightPortrait(300, 400), "jpeg"));
    writeIn(folder.file(QStringLiteral(u"照片")), QStringLiteral("310115198104115726.jpg"),
            encoded(uprightPortrait(300, 400), "jpeg"));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("--photos"),
                              QStringLiteral(u"照片")},
                             folder.path())
                 .exitCode,
             0);
    // Before the damage, check passes and does not speak of photos, so what it says afterwards
    // comes from the damage.
    ToolRun run = runRegisterTool({QStringLiteral("check")}, folder.path());
    QVERIFY2(run.exitCode == 0 && !run.err.contains(QStringLiteral(u"照片")), qPrintable(run.err));

    // Needs the sqlite3 program. It also exits with 0 when an update matches no row; that the
    // damage was done shows in the check below.
    QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {folder.file(kRegisterFile), damage}), 0);
    run = runRegisterTool({QStringLiteral("check")}, folder.path());
    QCOMPARE(run.exitCode, 1);
    // The damaged photo belongs to the second row of the sheet, hence record 2. The ID keeps its
    // first six and last four characters, with eight stars between: 310115198104115726 is shown as
    // 310115********5726.
    QVERIFY2(run.err.contains(QStringLiteral(u"例子.edb:记录 2:照片: 错误：身份证号码 310115********5726 的考生的照片已损坏")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"1 张照片已损坏")), qPrintable(run.err));
    // 110105 begins the other candidate's ID. That photo is whole, so the candidate must not be
    // named.
    QVERIFY2(!run.err.contains(QStringLiteral("110105")), qPrintable(run.err));

    const QString warned = QStringLiteral(u"例子.edb: 警告：身份证号码 310115********5726 的考生的照片已损坏，无法解码，"
                                          u"印出的是空的照片框");
    // Tickets are asked for photos with an option; desks and sheets are run without one. A damaged
    // photo does not stop a print, and each run must warn exactly once.
    for (const QStringList& print : {QStringList{QStringLiteral("tickets"), QStringLiteral("--photos")},
                                     QStringList{QStringLiteral("desks")}, QStringList{QStringLiteral("sheets")}}) {
        run = runRegisterTool(print + QStringList{QStringLiteral("-o"), QStringLiteral("x.pdf")}, folder.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.count(warned) == 1, qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("110105")), qPrintable(run.err));
    }
}

void PhotosTest::missingPhotoFolderNamedInTheCommandsWords_data()
{
    QTest::addColumn<bool>("import");  // else the photos command
    QTest::addColumn<QString>("said");
    QTest::newRow("import --photos") << true
                                     << QStringLiteral(u"错误：没有.zip 不存在；--photos 要给照片所在的文件夹或 zip 文件");
    // The photos command has no --photos: the folder is its second word.
    QTest::newRow("photos") << false << QStringLiteral(u"错误：没有.zip 不存在；要给照片所在的文件夹或 zip 文件");
}

// The two commands meet the same missing zip, but each must describe it by the words of its own
// usage.
void PhotosTest::missingPhotoFolderNamedInTheCommandsWords()
{
    QFETCH(bool, import);
    QFETCH(QString, said);
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheetOf({kCandidates[0]}));
    // The photos command works on a register that exists, so one is made first; the import starts
    // without one.
    if (!import)
        QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    // Taken after that preparing import, so that the failing run may neither change the register
    // nor leave a file behind.
    const QStringList before = folderSnapshot(folder.path());
    const ToolRun run = runRegisterTool(
        import ? QStringList{QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("--photos"),
                             QStringLiteral(u"没有.zip")}
               : QStringList{QStringLiteral("photos"), kRegisterFile, QStringLiteral(u"没有.zip")},
        folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    QCOMPARE(folderSnapshot(folder.path()), before);
}

void PhotosTest::photosCommandAddsAndReplaces()
{
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheetOf({kCandidates[0], kCandidates[1]}));
    QCOMPARE(runRegisterTool({QStringLiteral("import"), QStringLiteral(u"名单.csv")}, folder.path()).exitCode, 0);
    {
        // The block closes the reader before the tool replaces the register.
        PhotoReader reader;
        QVERIFY(reader.open(folder.file(kRegisterFile)));
        QVERIFY(!reader.hasPhotos());
    }
    // Run three times below: to add photos, to replace one and to be refused.
    const QStringList command{QStringLiteral("photos"), kRegisterFile, QStringLiteral(u"照片")};
    const QString photos = folder.file(QStringLiteral(u"照片"));
    // One photo is named by ID and one by admission number; both must find their candidates.
    writeIn(photos, QStringLiteral("110105199405164657.jpg"), encoded(uprightPortrait(300, 400), "jpeg"));
    writeIn(photos, QStringLiteral("HPJX-01-02.jpg"), encoded(uprightPortrait(300, 400), "jpeg"));
    ToolRun run = runRegisterTool(command, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"已存入 2 张照片")) && run.err.contains(QStringLiteral(u"0 名考生没有照片")),
             qPrintable(run.err));
    // The old register is kept beside the new one, under its own name with ".bak" at the end. It
    // must be as private as the register itself.
    QStringList backups = QDir(folder.path()).entryList({kRegisterFile + QStringLiteral(".*.bak")});
    QCOMPARE(backups.size(), 1);
    QCOMPARE(modeOf(folder.file(kRegisterFile)), mode_t(0600));
    QCOMPARE(modeOf(folder.file(backups.front())), mode_t(0600));
    {
        PhotoReader old;
        // The backup is the register from before the change, so it has no photos.
        QVERIFY(old.open(folder.file(backups.front())));
        QVERIFY(!old.hasPhotos());
    }

    // Another photo for one candidate replaces its own; the other stays.
    QDir(photos).removeRecursively();
    // Light grey all over, where the first photos are dark at the top: the mean of the top 100
    // rows then tells the new photo, near 230, from an old one, near 20.
    QImage light(300, 400, QImage::Format_RGB32);
    light.fill(QColor(230, 230, 230));
    writeIn(photos, QStringLiteral("HPJX-01-02.jpg"), encoded(light, "jpeg"));
    run = runRegisterTool(command, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Each replacement keeps its own backup, even within one second.
    QCOMPARE(QDir(folder.path()).entryList({kRegisterFile + QStringLiteral(".*.bak")}).size(), 2);
    PhotoReader reader;
    QVERIFY(reader.open(folder.file(kRegisterFile)));
    const auto replaced = reader.photoFor(idText("510107197708041927"));
    const auto kept = reader.photoFor(idText("110105199405164657"));
    QVERIFY(replaced && kept);
    QVERIFY(meanGrey(decodedPhoto(*replaced), 0, 100) > 200);
    QVERIFY(meanGrey(decodedPhoto(*kept), 0, 100) < 60);
    // Closed before the register is read by other means and handed to the tool again.
    reader.close();
    QCOMPARE(registerRows(folder.file(kRegisterFile)).size(), 2);

    // All or nothing: a refused photo leaves the register as it was.
    const QByteArray before = fileDigest(folder.file(kRegisterFile));
    // The good photo of the other candidate still lies in the folder, so the unchanged digest
    // shows that it was not stored alone.
    writeIn(photos, QStringLiteral("110105199405164657.jpg"), "not a photo");
    run = runRegisterTool(command, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral(u"照片/110105199405164657.jpg: 错误：不是能读出的图片")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral(u"名册没有改动")), qPrintable(run.err));
    QCOMPARE(fileDigest(folder.file(kRegisterFile)), before);
    // A run that fails must not leave a half-made file with ".writing" in its name, hidden or not.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".writing")).size(), 0);
}

// What is in a photo folder or zip but is no photo to read: each named with
// why, the rest imported, and nothing waits for a pipe or reads a device.
void PhotosTest::namesEachFileSkipped_data()
{
    // A keyword that the test function turns into a file, link or pipe. After "zip " comes the
    // literal name of a zip entry.
    QTest::addColumn<QString>("entry");  // how the test makes it
    QTest::addColumn<QString>("said");
    QTest::newRow("a link to nothing") << u"dangling"_qs << u"照片/x.jpg: 警告：跳过：是链接，指向的文件不存在"_qs;
    QTest::newRow("a named pipe") << u"fifo"_qs << u"照片/x.jpg: 警告：跳过：不是普通文件（命名管道）"_qs;
    QTest::newRow("a link to a named pipe")
        << u"link to fifo"_qs << u"照片/x.jpg: 警告：跳过：不是普通文件（指向命名管道的链接）"_qs;
    QTest::newRow("a link to /dev/zero")
        << u"link to device"_qs << u"照片/x.jpg: 警告：跳过：不是普通文件（指向设备文件的链接）"_qs;
    QTest::newRow("a link to a folder of photos")
        << u"link to folder"_qs << u"照片/别处: 警告：跳过：是指向文件夹的链接，不进入其中"_qs;
    // Not skipped, but named to nobody: its name shown, not obeyed.
    QTest::newRow("a file name that clears the screen")
        << u"escape"_qs << u"照片/←[2J.jpg: 警告：文件名“←[2J”不是任何考生的身份证号码或准考证号"_qs;
    QTest::newRow("a zip entry above the zip")
        << u"zip ../x.jpg"_qs << u"照片.zip:../x.jpg: 警告：跳过：路径指向 zip 之外（含“..”或从根开始）"_qs;
    QTest::newRow("a zip entry from the root")
        << u"zip /x.jpg"_qs << u"照片.zip:/x.jpg: 警告：跳过：路径指向 zip 之外（含“..”或从根开始）"_qs;
}

// Each row puts one odd entry beside a good photo of the first candidate, and the import must
// succeed with that photo alone.
void PhotosTest::namesEachFileSkipped()
{
    QFETCH(QString, entry);
    QFETCH(QString, said);
    WorkFolder folder;
    writeFile(folder.file(QStringLiteral(u"名单.csv")), sheetOf({kCandidates[0], kCandidates[1]}));
    const QString photos = folder.file(QStringLiteral(u"照片"));
    const QByteArray good = encoded(uprightPortrait(300, 400), "jpeg");
    writeIn(photos, QStringLiteral("110105199405164657.jpg"), good);
    // The POSIX calls below take bytes, so the paths are put into the encoding of the file system
    // first.
    const QByteArray special = QFile::encodeName(photos + QStringLiteral("/x.jpg"));
    const QByteArray elsewhere = QFile::encodeName(folder.file(QStringLiteral(u"别处")));
    QString source = QStringLiteral(u"照片");
    if (entry == u"dangling"_qs) {
        QCOMPARE(::symlink("no-such-photo.jpg", special.constData()), 0);
    } else if (entry == u"fifo"_qs) {
        QCOMPARE(::mkfifo(special.constData(), 0600), 0);
    } else if (entry == u"link to fifo"_qs) {
        QCOMPARE(::mkfifo(elsewhere.constData(), 0600), 0);
        // The pipe itself lies outside the photo folder, so the link is the one thing the import
        // can come upon.
        QCOMPARE(::symlink(elsewhere.constData(), special.constData()), 0);
    } else if (entry == u"link to device"_qs) {
        QCOMPARE(::symlink("/dev/zero", special.constData()), 0);
    } else if (entry == u"escape"_qs) {
        writeIn(photos, QStringLiteral(u"\u001B[2J.jpg"), good);
    } else if (entry == u"link to folder"_qs) {
        // The folder behind the link holds a good photo for the second candidate. Were the link
        // followed, that candidate would have a photo and the last check would fail.
        writeIn(folder.file(QStringLiteral(u"别处")), QStringLiteral("HPJX-01-02.jpg"), good);
        QCOMPARE(::symlink(elsewhere.constData(), QFile::encodeName(photos + QStringLiteral(u"/别处")).constData()), 0);
    } else {
        // Python's zipfile keeps a name given to ZipInfo as it is.
        const QString script = QStringLiteral(
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    z.write(sys.argv[2], '110105199405164657.jpg')\n"
            "    z.writestr(zipfile.ZipInfo(sys.argv[3]), open(sys.argv[2], 'rb').read())\n");
        source = QStringLiteral(u"照片.zip");
        // mid(4) drops "zip " and leaves the entry's name, "../x.jpg" or "/x.jpg". The good photo
        // goes into the same zip under a plain name.
        QCOMPARE(QProcess::execute(python(),
                                   {QStringLiteral("-c"), script, folder.file(source),
                                    photos + QStringLiteral("/110105199405164657.jpg"), entry.mid(4)}),
                 0);
    }

    const ToolRun run = runRegisterTool(
        {QStringLiteral("import"), QStringLiteral(u"名单.csv"), QStringLiteral("--photos"), source}, folder.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    // The same count holds for every row: the odd entry gives one warning, not none and not two.
    QVERIFY2(run.err.contains(QStringLiteral(u"照片 1 张，1 名考生没有照片；1 条警告")), qPrintable(run.err));
    // The entry "../x.jpg" begins with a dot, but it must be named for where it points and not be
    // passed over as a hidden file.
    QVERIFY2(!run.err.contains(QStringLiteral(u"隐藏文件")), qPrintable(run.err));
    // The raw escape character must not reach the terminal, where it would act instead of being
    // read.
    QVERIFY2(!run.err.contains(QChar(0x1B)), qPrintable(run.err));
    PhotoReader reader;
    QVERIFY(reader.open(folder.file(kRegisterFile)));
    QVERIFY(reader.photoFor(idText("110105199405164657")));
    // In several rows the odd entry leads to a whole photo, so this also shows that nothing was
    // taken from it for the second candidate.
    QVERIFY(!reader.photoFor(idText("510107197708041927")));
}

QTEST_MAIN(PhotosTest)
#include "test_photos.moc"
