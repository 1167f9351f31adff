/*
 * Drives the cupsqueue functions and PdfDelivery against a real but private CUPS scheduler. A
 * helper script starts it, and its printed settings fill the members that the tests read, so
 * nothing works before initTestCase has run. Rows without a scheduler point libcups at a socket
 * nobody listens on, and cleanup points it back. Jobs that complete are followed to the file they
 * left behind, whose page size is measured with pdfinfo. Jobs sent to the paused queue stay there,
 * so their attributes can be read back over IPP.
 */
#include "printing/CupsQueue.h"
#include "printing/PdfDelivery.h"

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

#include <optional>

using cupsqueue::JobState;

// Lets JobState be a column of a test table and be read back with QFETCH.
Q_DECLARE_METATYPE(cupsqueue::JobState)

namespace {

// Queues the scheduler gets besides the helper's own accepting one, which is
// also its default.
const QString kRejecting = u"rejecting"_qs;
// Accepts jobs but does not print them, so a job sent here stays pending and can be inspected.
const QString kPaused = u"paused"_qs;
const QString kLetter = u"letter"_qs;  // its default paper is Letter
// No queue of this name is ever added.
const QString kMissing = u"missing"_qs;
// The reasons and the title are not ASCII, so comparing them also covers their encoding on the way
// to the scheduler and back.
const QString kRejectReason = u"墨粉用完，请换用 2 号打印机"_qs;
const QString kPauseReason = u"卡纸，正在处理"_qs;
const QString kTitle = u"准考证"_qs;

// True only when the program ends normally with exit code 0 within 30 seconds. A program that
// cannot be started takes the same way out as one that hangs. `output` is filled even when the
// exit code is not 0, and stays untouched after a timeout.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Points at the scheduler in CUPS_SERVER; libcups remembers the server it
// was first told, so it is told again.
void useServer(const QByteArray& server)
{
    qputenv("CUPS_SERVER", server);
    cupsSetServer(server.constData());
}

// Width x height in points of a PDF's first page, as pdfinfo reads it.
QString pageSize(const QString& pdf)
{
    QByteArray info;
    // An empty result stands for a failed pdfinfo as well as for output without a size line;
    // compared with an expected size, either fails the test.
    if (!run(u"pdfinfo"_qs, {pdf}, &info))
        return {};
    const auto match = QRegularExpression(u"Page size:\\s+([\\d.]+) x ([\\d.]+) pts"_qs)
                           .match(QString::fromUtf8(info));
    if (!match.hasMatch())
        return {};
    // Rounded to whole points, because paper sizes in millimetres are not whole: A4 read as 595.28
    // x 841.89 gives "595x842".
    return u"%1x%2"_qs.arg(qRound(match.captured(1).toDouble())).arg(qRound(match.captured(2).toDouble()));
}

}  // namespace

// The tests share one scheduler, started once, and one PDF. The private members are set in
// initTestCase and only read afterwards.
class TestCupsQueue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void queueStatus_data();
    void queueStatus();
    void submitPdf_data();
    void submitPdf();
    void submitUnreadableFile();
    void unknownJob();
    void deliveryPassesTheJobsOptions_data();
    void deliveryPassesTheJobsOptions();

private:
    QString outputPdfOf(int jobId) const;

    // Must stay declared before kNoSocket, whose initializer uses it: members are initialized in
    // the order of their declaration.
    QTemporaryDir folder_{u"/tmp/cups-queue-test-XXXXXX"_qs};
    // Where no scheduler listens: the error says where it was looked for.
    const QString kNoSocket = folder_.filePath(u"no-such.sock"_qs);
    // The build has to define this macro as the path of the helper script.
    QString helper_ = QStringLiteral(PRIVATE_CUPSD_SCRIPT);
    QByteArray server_;
    QString defaultQueue_;
    QString mode_;
    QString output_;
    QString spool_;
    QString pdf_;
    // Set as soon as the helper's start command has ended in time, whatever its exit code, so that
    // cleanupTestCase also stops what a failed start left running.
    bool started_ = false;
};

void TestCupsQueue::initTestCase()
{
    QVERIFY(folder_.isValid());
    // Print filters run as lp and have to get through to the spool.
    QVERIFY(QFile::setPermissions(folder_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                      | QFileDevice::ExeOther));
    // Not done through run(), which would hide the exit code and the error text needed below.
    QProcess start;
    start.start(helper_, {u"start"_qs, folder_.filePath(u"cups"_qs)});
    QVERIFY(start.waitForFinished(30000));
    started_ = true;
    // This exit code means that no scheduler can be had here, which skips the tests instead of
    // failing them.
    if (start.exitCode() == 77) {
        const QString why = QString::fromLocal8Bit(start.readAllStandardError()).trimmed();
        QSKIP(qPrintable(u"no private CUPS scheduler here: "_qs + why));
    }
    QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());

    QString ppd;
    // The helper prints KEY=value lines. Only the first equals sign separates, so PPD=/a=b.ppd
    // gives the key PPD and the value /a=b.ppd. Lines with other keys are passed over.
    for (const QByteArray& line : start.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QString key = text.section(u'=', 0, 0);
        const QString value = text.section(u'=', 1);
        if (key == u"CUPS_SERVER")
            server_ = value.toUtf8();
        else if (key == u"CUPS_SERVERROOT")
            qputenv("CUPS_SERVERROOT", value.toUtf8());
        else if (key == u"QUEUE")
            defaultQueue_ = value;
        else if (key == u"PPD")
            ppd = value;
        else if (key == u"MODE")
            mode_ = value;
        else if (key == u"OUTPUT")
            output_ = value;
        else if (key == u"SPOOL")
            spool_ = value;
    }
    // Without these three no queue could be added or addressed. The mode is not required: anything
    // but cups-pdf is treated as spool mode.
    QVERIFY(!server_.isEmpty() && !defaultQueue_.isEmpty() && !ppd.isEmpty());
    // Has to come before the commands below, which inherit CUPS_SERVER and find the private
    // scheduler through it.
    useServer(server_);
    // The default is the scheduler's, not one of the environment or of an
    // lpoptions file in the home folder.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    qputenv("HOME", folder_.path().toUtf8());

    // Given after -p, the option -E enables the queue and lets it accept jobs. All three therefore
    // start out working, and the two commands after the loop put two of them into their special
    // states.
    for (const QString& queue : {kRejecting, kPaused, kLetter}) {
        QStringList add{u"-p"_qs, queue, u"-E"_qs, u"-v"_qs,
                        mode_ == u"cups-pdf" ? u"cups-pdf:/"_qs : u"file:///dev/null"_qs,
                        u"-P"_qs, ppd, u"-o"_qs, u"printer-is-shared=false"_qs};
        if (queue == kLetter)
            add << u"-o"_qs << u"PageSize=Letter"_qs;
        QVERIFY2(run(u"lpadmin"_qs, add), qPrintable(queue));
    }
    // The two states are independent: cupsreject turns new jobs away, while cupsdisable stops the
    // printing but still lets jobs in.
    QVERIFY(run(u"cupsreject"_qs, {u"-r"_qs, kRejectReason, kRejecting}));
    QVERIFY(run(u"cupsdisable"_qs, {u"-r"_qs, kPauseReason, kPaused}));

    // One A4 page, as the ticket is.
    pdf_ = folder_.filePath(u"page.pdf"_qs);
    QPdfWriter writer(pdf_);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    // At the writer's default 1200 dpi, 500 units are 30 points.
    painter.drawText(QPointF(500, 500), kTitle);
    // The PDF is complete only once painting has ended, and the tests read it by its path.
    QVERIFY(painter.end());
}

void TestCupsQueue::cleanupTestCase()
{
    if (started_)
        run(helper_, {u"stop"_qs, folder_.filePath(u"cups"_qs)});
}

// Runs after each row, failed ones included, so a row that pointed at the dead socket cannot
// affect the next.
void TestCupsQueue::cleanup() { useServer(server_); }

void TestCupsQueue::queueStatus_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("schedulerRuns");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("reason");  // a part of it

    QTest::newRow("accepting") << defaultQueue_ << true << defaultQueue_ << true << true << false << QString();
    // An empty name asks for the scheduler's default, and the status must carry the name that was
    // found.
    QTest::newRow("the default") << QString() << true << defaultQueue_ << true << true << false << QString();
    QTest::newRow("rejecting") << kRejecting << true << kRejecting << true << false << false << kRejectReason;
    // Paused and accepting at once: such a queue still takes jobs.
    QTest::newRow("paused") << kPaused << true << kPaused << true << true << true << kPauseReason;
    QTest::newRow("missing") << kMissing << true << kMissing << false << false << false
                             << u"does not exist"_qs;
    // The reason has to contain the path of the socket that was tried.
    QTest::newRow("no scheduler") << defaultQueue_ << false << defaultQueue_ << false << false
                                  << false << kNoSocket;
}

void TestCupsQueue::queueStatus()
{
    QFETCH(QString, queue);
    QFETCH(bool, schedulerRuns);
    if (!schedulerRuns)
        useServer(kNoSocket.toUtf8());

    const cupsqueue::QueueStatus status = cupsqueue::queueStatus(queue);
    QTEST(status.name, "name");
    QCOMPARE(status.reachable, schedulerRuns);
    QTEST(status.exists, "exists");
    QTEST(status.accepting, "accepting");
    QTEST(status.paused, "paused");
    QFETCH(QString, reason);
    // Compared exactly, because contains() with an empty string is true for whatever text it
    // searches.
    if (reason.isEmpty())
        QCOMPARE(status.reason, QString());
    else
        QVERIFY2(status.reason.contains(reason), qPrintable(status.reason));
    // Being paused does not count here: the paused row expects true, the rejecting row false.
    QCOMPARE(status.takesJobs(), schedulerRuns && status.exists && status.accepting);
}

void TestCupsQueue::submitPdf_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("schedulerRuns");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("error");  // a part of it, when not taken
    // For rows that are not taken, Unknown only fills the column; submitPdf() returns before
    // comparing it.
    QTest::addColumn<JobState>("settles");

    QTest::newRow("accepting") << defaultQueue_ << true << true << QString() << JobState::Completed;
    QTest::newRow("the default") << QString() << true << true << QString() << JobState::Completed;
    // The job asks for A4, which a Letter queue would otherwise shrink onto Letter.
    QTest::newRow("Letter by default") << kLetter << true << true << QString() << JobState::Completed;
    // A paused queue keeps the job until it is resumed: taken, not failed.
    QTest::newRow("paused") << kPaused << true << true << QString() << JobState::Pending;
    QTest::newRow("rejecting") << kRejecting << true << false << kRejectReason << JobState::Unknown;
    QTest::newRow("missing") << kMissing << true << false << u"does not exist"_qs << JobState::Unknown;
    QTest::newRow("no scheduler") << defaultQueue_ << false << false
                                  << kNoSocket << JobState::Unknown;
}

void TestCupsQueue::submitPdf()
{
    QFETCH(QString, queue);
    QFETCH(bool, schedulerRuns);
    QFETCH(bool, taken);
    QFETCH(QString, error);
    QFETCH(JobState, settles);
    const QString named = queue.isEmpty() ? defaultQueue_ : queue;
    if (!schedulerRuns)
        useServer(kNoSocket.toUtf8());

    const cupsqueue::Submission submission = cupsqueue::submitPdf(queue, pdf_, kTitle);
    useServer(server_);
    QCOMPARE(submission.ok(), taken);
    QCOMPARE(submission.queue.name, named);
    if (!taken) {
        // Job id 0 marks a submission that made no job.
        QCOMPARE(submission.jobId, 0);
        QVERIFY2(submission.error.contains(error), qPrintable(submission.error));
        return;
    }
    QVERIFY2(submission.error.isEmpty(), qPrintable(submission.error));
    // Printing goes on after the submission returns, so the state is polled for up to 15 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(cupsqueue::jobState(submission.jobId), settles, 15000);
    // A job held in the paused queue has no output to look at.
    if (settles != JobState::Completed)
        return;
    const QString printed = outputPdfOf(submission.jobId);
    QVERIFY2(!printed.isEmpty(), "the job left no PDF");
    // A4 in points. On Letter the page would measure 612x792, which is how the Letter row would
    // show that the job's own paper was ignored.
    QCOMPARE(pageSize(printed), u"595x842"_qs);
}

void TestCupsQueue::submitUnreadableFile()
{
    // Never created; the error must name this path.
    const QString absent = folder_.filePath(u"absent.pdf"_qs);
    const cupsqueue::Submission submission = cupsqueue::submitPdf(defaultQueue_, absent, kTitle);
    QVERIFY(!submission.ok());
    QVERIFY2(submission.error.contains(absent), qPrintable(submission.error));
}

void TestCupsQueue::unknownJob()
{
    // 0 is the id a failed submission carries, and 999999 is far beyond the few jobs this
    // scheduler has been given.
    QCOMPARE(cupsqueue::jobState(0), JobState::Unknown);
    QCOMPARE(cupsqueue::jobState(999999), JobState::Unknown);
}

namespace {

// The job's attribute `name` as the scheduler holds it: a number or a keyword.
QString jobAttribute(int jobId, const char* name)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    // The host here is only part of the job's name. The connection goes to the server last set
    // with cupsSetServer().
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    // A scheduler may keep private values, such as the job's name, from users other than the job's
    // owner.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QString value;
    // IPP_TAG_ZERO matches an attribute of whatever type. If it is absent the result stays empty,
    // which the comparisons then report.
    if (ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO))
        value = ippGetValueTag(attribute) == IPP_TAG_INTEGER ? QString::number(ippGetInteger(attribute, 0))
                                                              : QString::fromUtf8(ippGetString(attribute, 0, nullptr));
    // cupsDoRequest() has already freed the request, but the response is the caller's. The text
    // was copied into `value` first, since ippGetString() points into the response.
    ippDelete(response);
    return value;
}

}  // namespace

// What the print dialog chose goes with the job: a delivery that dropped it
// would print one copy, one-sided, on the queue's default paper.
void TestCupsQueue::deliveryPassesTheJobsOptions_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("sides");
    QTest::newRow("two copies on both sides") << 2 << u"A4"_qs << u"two-sided-long-edge"_qs;
    QTest::newRow("three copies on Letter, one side") << 3 << u"Letter"_qs << u"one-sided"_qs;
}

void TestCupsQueue::deliveryPassesTheJobsOptions()
{
    QFETCH(int, copies);
    QFETCH(QString, media);
    QFETCH(QString, sides);
    QTemporaryDir drafts;
    const QByteArray temp = qgetenv("TMPDIR");
    // Temporary files now go to `drafts`, so listing that folder later shows whatever the delivery
    // left behind.
    qputenv("TMPDIR", drafts.path().toUtf8());
    PdfDelivery delivery;
    QString error;
    // The paused queue holds the job, so its attributes can still be asked for after the delivery.
    QVERIFY2(delivery.open(PdfTarget{PdfTarget::Kind::Queue, {}, kPaused, copies, media, sides}, &error),
             qPrintable(error));
    QFile page(pdf_);
    QVERIFY(page.open(QIODevice::ReadOnly));
    delivery.draft().write(page.readAll());
    const bool delivered = delivery.finish(kTitle, &error);
    qputenv("TMPDIR", temp);
    QVERIFY2(delivered, qPrintable(error));
    QCOMPARE(delivery.queue().name, kPaused);
    // The draft and the job's copy are gone once the job is taken.
    QCOMPARE(QDir(drafts.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    QCOMPARE(jobAttribute(delivery.jobId(), "copies"), QString::number(copies));
    QCOMPARE(jobAttribute(delivery.jobId(), "media"), media);
    QCOMPARE(jobAttribute(delivery.jobId(), "sides"), sides);
    QCOMPARE(jobAttribute(delivery.jobId(), "job-name"), kTitle);
}

// cups-pdf's output for a job, or in spool mode the document the job sent.
QString TestCupsQueue::outputPdfOf(int jobId) const
{
    // For job 12 the pattern is *-job_12.pdf, which does not match job 112 or job 123.
    if (mode_ == u"cups-pdf") {
        const QStringList files = QDir(output_).entryList({u"*-job_%1.pdf"_qs.arg(jobId)}, QDir::Files);
        return files.isEmpty() ? QString() : QDir(output_).filePath(files.first());
    }
    // CUPS names a spooled document by the job's id, padded to five digits, and the document's
    // number: job 12 gives d00012-001.
    const QString document = QDir(spool_).filePath(u"d%1-001"_qs.arg(jobId, 5, 10, QChar(u'0')));
    return QFile::exists(document) ? document : QString();
}

// Drawing text with QPainter needs a GUI application, which this main creates. The moc file is
// included because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCupsQueue)
#include "test_cups_queue.moc"
