#include "platform/TextCodec.h"
#include "printing/PdfDelivery.h"
#include "printing/PdfPrintService.h"
#include "support/ChildProcess.h"
#include "support/SmallDisk.h"
#include "support/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// The shared temporary folder (TMPDIR, QDir::temp()) while it lives, to show
// that no draft is made there.
class DraftFolder {
public:
    explicit DraftFolder(const QString& path) : previous_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~DraftFolder() { qputenv("TMPDIR", previous_); }

private:
    QByteArray previous_;
};

// What the draft holds when the pages are done.
enum class Drawn { Page, Nothing, CutShort };

// A page of the ticket's faces, lines enough to fill a few pages of disk.
void drawInto(PdfDelivery& delivery, Drawn drawn)
{
    if (drawn == Drawn::Nothing)
        return;
    if (drawn == Drawn::CutShort) {
        delivery.draft().write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog");
        return;
    }
    PdfPrintService printer;
    printer.setOutput(&delivery.draft());
    JobOptions job;
    job.documentName = gbk<u"准考证">();
    QVERIFY(printer.startJob(job));
    const QString line = QStringLiteral(u"一、考生在考试前20分钟，凭本人准考证和身份证（两证必须同时具备）进入考场");
    int y = 0;
    for (const char16_t* face : {u"宋体", u"仿宋", u"粗体"}) {
        printer.setFontName(textcodec::toText(QString::fromUtf16(face)));
        printer.setFontSize(10);
        for (int i = 0; i < 8; ++i, y += 60)
            printer.writeAt(0, y, textcodec::toText(line.mid(i) + line.left(i)));
    }
    QVERIFY(!printer.endJob().failed);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool endsInEof(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed().endsWith("%%EOF");
}

}  // namespace

Q_DECLARE_METATYPE(Drawn)

class PdfDeliveryTest : public QObject {
    Q_OBJECT
private slots:
    // A file gets the whole mended PDF, private; a draft that is not a
    // whole PDF is said by its name and published nowhere.
    void publishesWholeOrSaysWhy_data()
    {
        QTest::addColumn<Drawn>("drawn");
        QTest::addColumn<QString>("said");  // empty: published
        QTest::newRow("a page") << Drawn::Page << QString();
        QTest::newRow("nothing drawn") << Drawn::Nothing << QStringLiteral(u"不是完整的 PDF（文件是空的）");
        QTest::newRow("cut short") << Drawn::CutShort << QStringLiteral(u"不是完整的 PDF（结尾没有 %%EOF）");
    }
    void publishesWholeOrSaysWhy()
    {
        QFETCH(Drawn, drawn);
        QFETCH(QString, said);
        WorkFolder folder;
        QTemporaryDir drafts;
        const DraftFolder inDrafts(drafts.path());
        const QString pdf = folder.file(QStringLiteral("x.pdf"));
        PdfDelivery delivery;
        QString error;
        QVERIFY2(delivery.open(PdfTarget{PdfTarget::Kind::File, pdf, {}, 1, {}, {}}, &error), qPrintable(error));
        // Beside the file, on the disk that is to take it.
        const QString draft = delivery.draftPath();
        QCOMPARE(draft, folder.file(QStringLiteral(".x.pdf.draft.%1.writing").arg(::getpid())));
        drawInto(delivery, drawn);
        const bool published = delivery.finish(QStringLiteral(u"准考证"), &error);
        if (said.isEmpty()) {
            QVERIFY2(published, qPrintable(error));
            QVERIFY(endsInEof(pdf));
            QCOMPARE(modeOf(pdf), mode_t{0600});
            QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("x.pdf")});
        } else {
            QVERIFY(!published);
            QCOMPARE(error, draft + u' ' + said);
            QCOMPARE(entriesOf(folder.path()), QStringList{});
        }
        QCOMPARE(entriesOf(drafts.path()), QStringList{});
    }

    // A disk that fills up while the PDF is written is said with the file
    // that could not be written and the system's reason; nothing is
    // published, and nothing is left behind on either disk. A full shared
    // temporary folder is no concern of a PDF: its draft is never there.
    void fullDiskNamesTheFile_data()
    {
        QTest::addColumn<bool>("temporaryOnSmallDisk");
        QTest::newRow("the PDF's folder fills up") << false;
        QTest::newRow("the temporary folder is full") << true;
    }
    void fullDiskNamesTheFile()
    {
        QFETCH(bool, temporaryOnSmallDisk);
        const SmallDisk disk(8);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        WorkFolder folder;
        const QString temporaryFolder = temporaryOnSmallDisk ? disk.path() : folder.path();
        const QString pdfFolder = temporaryOnSmallDisk ? folder.path() : disk.path();
        const DraftFolder inDrafts(temporaryFolder);
        const QString pdf = QDir(pdfFolder).filePath(QStringLiteral("x.pdf"));
        PdfDelivery delivery;
        QString error;
        QVERIFY2(delivery.open(PdfTarget{PdfTarget::Kind::File, pdf, {}, 1, {}, {}}, &error), qPrintable(error));
        drawInto(delivery, Drawn::Page);
        const bool published = delivery.finish(QStringLiteral(u"准考证"), &error);
        QCOMPARE(entriesOf(disk.path()), QStringList{});
        if (temporaryOnSmallDisk) {
            QVERIFY2(published, qPrintable(error));
            QCOMPARE(entriesOf(folder.path()), QStringList{QStringLiteral("x.pdf")});
            return;
        }
        QVERIFY(!published);
        QCOMPARE(error, QStringLiteral(u"写入 %1 失败：%2（磁盘已满）")
                            .arg(pdf, QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QCOMPARE(entriesOf(folder.path()), QStringList{});
    }

    // A run killed halfway leaves its draft and its unfinished PDF beside
    // the file; the next run for that file removes them, and only those of
    // processes that are gone.
    void theNextRunRemovesWhatAKilledOneLeft()
    {
        WorkFolder folder;
        const pid_t gone = childprocess::deadPid();
        const childprocess::IdleChild running;
        const QStringList left{QStringLiteral(".x.pdf.%1.writing").arg(gone),
                               QStringLiteral(".x.pdf.draft.%1.writing").arg(gone)};
        const QStringList kept{QStringLiteral(".x.pdf.%1.writing").arg(running.pid()),
                               QStringLiteral(".x.pdf.draft.%1.writing").arg(running.pid())};
        for (const QString& name : left + kept)
            writeFile(folder.file(name), "%PDF-1.4\n");
        PdfDelivery delivery;
        QString error;
        QVERIFY2(delivery.open(PdfTarget{PdfTarget::Kind::File, folder.file(QStringLiteral("x.pdf")), {}, 1, {}, {}},
                               &error),
                 qPrintable(error));
        drawInto(delivery, Drawn::Page);
        QVERIFY2(delivery.finish(QStringLiteral(u"准考证"), &error), qPrintable(error));
        QStringList expected = kept;
        expected << QStringLiteral("x.pdf");
        expected.sort();
        QStringList seen = entriesOf(folder.path());
        seen.sort();
        QCOMPARE(seen, expected);
    }
};

QTEST_MAIN(PdfDeliveryTest)
#include "test_pdf_delivery.moc"
