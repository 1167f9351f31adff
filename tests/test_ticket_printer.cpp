/*
 * Checks what a click on the print button sends to the print service, and how the printed values
 * are cut from their sources. The print tests build a fresh fixture, fill the boxes, click, and
 * compare the recorder's calls as one ordered list with a list built from the expected page, so a
 * missing, extra or misplaced step fails. The remaining tests call the date, room and seat
 * functions directly with rows of input and expected output.
 */
#include "register/SeedCandidates.h"
#include "support/ExpectedTicket.h"
#include "support/ToolFixture.h"
#include "ticket/TicketValues.h"

#include <QTest>

namespace {

// The recorder's line for the ticket's job: the dialog asks for the printer,
// portrait, high resolution, A4, one copy, named "准考证".
const QString kTicketJob = u"startJob dialog portrait high A4 copies 1 准考证"_qs;

// Every call of one ticket's job, as the recorder writes them.
QStringList expectedJob(const ExpectedCandidate& candidate, const QString& date = u"2026-8-5"_qs)
{
    // The recorded list has to match call for call: a font step becomes two entries, size before
    // name, as drawPage sends them, and a written line becomes one.
    QStringList calls{kTicketJob};
    for (const ExpectedStep& step : expectedTicketPage(candidate, date)) {
        if (step.kind == ExpectedStep::Kind::Font)
            calls << u"fontSize %1"_qs.arg(step.fontSize) << u"fontName "_qs + step.fontFace;
        else
            calls << u"writeAt %1 %2 "_qs.arg(step.x).arg(step.y) + step.text;
    }
    // Expected for a cancelled dialog too, since printTicket ends the job whatever became of its
    // start.
    calls << u"endJob"_qs;
    return calls;
}

// Record 41 as the boxes show it after a lookup.
ExpectedCandidate lastSeed(const QString& examTime = u"20150822 13:00-15:00"_qs)
{
    const SeedCandidate& last = seedCandidates().back();
    // Room and seat are written out here instead of being computed with roomOf and seatOf, so a
    // mistake in those functions can't hide in the expectation.
    return {QString::fromUtf16(last.name), QString::fromLatin1(last.idNumber),
            QString::fromLatin1(last.admissionNumber), examTime, u"02"_qs, u"16"_qs};
}

// The search box is left out because a lookup doesn't fill it; the test checks it separately
// against the id typed.
const QList<Control> kResultBoxes = {Control::NameBox, Control::IdNumberBox, Control::AdmissionNumberBox,
                                     Control::ExamTimeBox, Control::RemarksBox};

}  // namespace

class TicketPrinterTest : public QObject {
    Q_OBJECT
private:
    // Sits outside the slots section, because Qt Test runs private slots as tests.
    static void lookUp(ToolFixture& fixture, const QString& id)
    {
        fixture.edit(Control::SearchBox)->setText(id);
        fixture.button(Control::SearchButton)->click();
    }

private slots:
    void printsTheWholePageInOrder_data()
    {
        QTest::addColumn<QString>("searchFor");
        QTest::addColumn<QString>("typedExamTime");  // typed over the looked-up one when set
        QTest::addColumn<QStringList>("expected");

        const QString id = QString::fromLatin1(seedCandidates().back().idNumber);
        QTest::newRow("looked-up candidate, record 41") << id << QString() << expectedJob(lastSeed());
        QTest::newRow("exam time typed over")
            << id << u"20260105 09:00-11:00"_qs << expectedJob(lastSeed(u"20260105 09:00-11:00"_qs));
        // With nothing looked up the page keeps all its lines: the labels stand without values,
        // and only the date is filled in.
        QTest::newRow("empty boxes") << QString() << QString() << expectedJob({});
    }
    void printsTheWholePageInOrder()
    {
        QFETCH(QString, searchFor);
        QFETCH(QString, typedExamTime);
        QFETCH(QStringList, expected);
        ToolFixture fixture;
        lookUp(fixture, searchFor);
        // The remarks are never printed, whatever the box holds.
        fixture.edit(Control::RemarksBox)->setText(u"备注不印"_qs);
        // Typed after the lookup, which would otherwise fill the box again. The row shows that the
        // ticket takes what the box holds, not what the register holds.
        if (!typedExamTime.isEmpty())
            fixture.edit(Control::ExamTimeBox)->setText(typedExamTime);

        fixture.button(Control::PrintButton)->click();
        QCOMPARE(fixture.printer.calls, expected);
    }

    // The print dialog may stay open past midnight: the date is the day the
    // job began, not the day of the click.
    void readsTheClockOnceTheJobHasBegun()
    {
        ToolFixture fixture;
        fixture.clock.date = {2027, 12, 31};
        // Moves the clock during startJob. A date read before that call would print as 2027-12-31
        // and fail the comparison with 2028-1-1.
        fixture.printer.onStartJob = [&fixture] { fixture.clock.date = {2028, 1, 1}; };
        fixture.button(Control::PrintButton)->click();
        // No lookup was made, so the particulars are empty and the date is the only value on the
        // page.
        QCOMPARE(fixture.printer.calls, expectedJob({}, u"2028-1-1"_qs));
    }

    // What the print system made of the job decides whether anything is said;
    // either way the window stays as it was and prints again.
    void aFailedJobIsSaidAndNothingElseChanges_data()
    {
        QTest::addColumn<bool>("taken");   // false: the dialog was cancelled
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("said");  // empty: no box
        QTest::newRow("printed") << true << false << QString() << QString();
        // Differs from the printed row only in startJob's answer; neither may open a box.
        QTest::newRow("cancelled") << false << false << QString() << QString();
        QTest::newRow("refused with the queue's reason")
            << true << true << u"打印机 X 不接受新作业"_qs << u"打印失败：打印机 X 不接受新作业"_qs;
        // Without a reason the box shows the fixed prefix alone.
        QTest::newRow("failed without a reason") << true << true << QString() << u"打印失败："_qs;
    }
    void aFailedJobIsSaidAndNothingElseChanges()
    {
        QFETCH(bool, taken);
        QFETCH(bool, failed);
        QFETCH(QString, reason);
        QFETCH(QString, said);
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        const QString id = QString::fromLatin1(seedCandidates().back().idNumber);
        lookUp(fixture, id);
        QStringList before;
        for (Control box : kResultBoxes)
            before << fixture.shown(box);
        // Compares the register file by digest, so that any write to it during printing shows up.
        const QByteArray registerBefore = fileDigest(fixture.folder.file(kRegisterFile));

        fixture.printer.takesJobs = taken;
        fixture.printer.outcome = {failed, textcodec::toText(reason)};
        // Must exist before the click, because the message box opens while the click is still
        // being handled.
        MessageBoxAnswerer boxes;
        fixture.button(Control::PrintButton)->click();
        // The whole page is expected even in the cancelled row: printTicket doesn't look at
        // whether the job was taken and leaves it to the service to drop the calls.
        QCOMPARE(fixture.printer.calls, expectedJob(lastSeed()));
        QCOMPARE(boxes.seen.count, said.isEmpty() ? 0 : 1);
        if (!said.isEmpty()) {
            QCOMPARE(boxes.seen.text, said);
            QCOMPARE(boxes.seen.buttons, QStringList{u"OK"_qs});
            QCOMPARE(boxes.seen.icon, QMessageBox::NoIcon);
            QVERIFY(boxes.seen.modal);
        }

        QStringList after;
        for (Control box : kResultBoxes)
            after << fixture.shown(box);
        QCOMPARE(after, before);
        QCOMPARE(fixture.shown(Control::SearchBox), id);
        // Printing must not count as an edit, so there is still nothing to save.
        QVERIFY(!fixture.button(Control::SaveButton)->isEnabled());
        QVERIFY(fixture.button(Control::PrintButton)->isEnabled());
        QCOMPARE(fileDigest(fixture.folder.file(kRegisterFile)), registerBefore);

        // The next print is a whole job of its own, and one that works says nothing.
        fixture.printer.calls.clear();
        fixture.printer.takesJobs = true;
        fixture.printer.outcome = {};
        fixture.button(Control::PrintButton)->click();
        QCOMPARE(fixture.printer.calls, expectedJob(lastSeed()));
        // The count runs on from the first print: it stays 1 after a failure and 0 otherwise,
        // which proves that the second print opened no box.
        QCOMPARE(boxes.seen.count, said.isEmpty() ? 0 : 1);
    }

    void dateText_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no leading zeros") << 2015 << 8 << 2 << u"2015-8-2"_qs;
        QTest::newRow("two-digit month and day") << 2026 << 12 << 22 << u"2026-12-22"_qs;
        QTest::newRow("tenth month") << 2026 << 10 << 1 << u"2026-10-1"_qs;
    }
    void dateText()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, expected);
        // The leading :: is needed because the test slot of the same name hides the free function
        // inside this class.
        QCOMPARE(textcodec::fromText(::dateText({year, month, day})), expected);
    }

    void roomAndSeat_data()
    {
        QTest::addColumn<QString>("admission");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("seat");
        QTest::newRow("register form") << u"YPSF-02-16"_qs << u"02"_qs << u"16"_qs;
        // The first hyphen is at byte 1, so the room is bytes 2 and 3, "1-", even though the
        // second one is itself a hyphen.
        QTest::newRow("first hyphen counts") << u"A-1-2-34"_qs << u"1-"_qs << u"34"_qs;
        QTest::newRow("no hyphen") << u"YPSF0216"_qs << QString() << u"16"_qs;
        // Nothing follows the hyphen, so the room is empty, while the seat takes the last two
        // bytes without regard to hyphens.
        QTest::newRow("hyphen at the end") << u"YPSF-"_qs << QString() << u"F-"_qs;
        QTest::newRow("one byte after the hyphen") << u"-7"_qs << u"7"_qs << u"-7"_qs;
        QTest::newRow("one byte") << u"7"_qs << QString() << u"7"_qs;
        QTest::newRow("empty") << QString() << QString() << QString();
        // A Chinese character takes two bytes in GBK, so 三 fills the room by itself and 号 is left
        // out.
        QTest::newRow("Chinese room") << u"考点-三号-五"_qs << u"三"_qs << u"五"_qs;
        // After the hyphen, "1" is one byte and 三 would make three, so the room stops at "1".
        QTest::newRow("cut through a Chinese character")
            << u"考点-1三号-8五"_qs << u"1"_qs << u"五"_qs;
        // The text is 9 bytes long, so the cut falls at byte 7, inside 五 (bytes 6 and 7). The seat
        // therefore starts at byte 8, with "6".
        QTest::newRow("seat cut through a Chinese character") << u"考-01-五6"_qs << u"01"_qs << u"6"_qs;
    }
    void roomAndSeat()
    {
        QFETCH(QString, admission);
        QFETCH(QString, room);
        QFETCH(QString, seat);
        // Converted first because the two-byte limit counts encoded bytes, not QString characters.
        const Text text = textcodec::toText(admission);
        QCOMPARE(textcodec::fromText(roomOf(text)), room);
        QCOMPARE(textcodec::fromText(seatOf(text)), seat);
    }
};

QTEST_MAIN(TicketPrinterTest)
#include "test_ticket_printer.moc"
