/*
 * Drives the real window as a user would and checks what a lookup shows. IDs go into the search
 * box by setText, key presses or the clipboard, a click or Enter starts the lookup, and the five
 * result boxes are read back and compared with the seed candidates themselves or with five empty
 * strings. seedShown() and resultBoxes() must therefore list their values in the same order.
 * Further tests cover the save button, which refuses, and the register file, whose digest or
 * content must be the same after use as before.
 */
#include "register/SeedCandidates.h"
#include "support/ToolFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

// The order is that of seedShown(): name, ID, admission number, exam time, remarks. resultBoxes()
// walks this list and the tests compare position by position, so a change here needs the same
// change there.
const QList<Control> kResultBoxes = {Control::NameBox, Control::IdNumberBox, Control::AdmissionNumberBox,
                                     Control::ExamTimeBox, Control::RemarksBox};

// The boxes as they show seed row `row` (from 1), read from the seed itself.
QStringList seedShown(int row)
{
    // Rows count from 1 and the vector from 0, so row 8 reads element 7. Row 0 would become a huge
    // index after the cast, and nothing here checks the range; init() makes sure that rows 1 to 41
    // exist.
    const SeedCandidate& seed = seedCandidates()[static_cast<size_t>(row - 1)];
    return {QString::fromUtf16(seed.name), QString::fromLatin1(seed.idNumber),
            QString::fromLatin1(seed.admissionNumber), QString::fromLatin1(kSeedExamTime), u"无"_qs};
}

// Five empty strings, one for each box in kResultBoxes: what a lookup that finds nobody must leave
// behind.
const QStringList kEmpty(5);

// Element 1 is the ID because seedShown() puts it second, after the name.
QString seedId(int row) { return seedShown(row)[1]; }

// Seed row 8's ID, which ends in "X", typed with a lowercase "x": no
// candidate's, since the comparison is exact.
QString seedIdWithLowercaseX()
{
    // Replaces the last character whatever it is, so the helper tests case only while row 8's ID
    // ends in "X". lookups_data() verifies that.
    QString id = seedId(8);
    id.back() = u'x';
    return id;
}

// The characters a paste or a scanner may leave around an ID, each as its own
// code point so the table below names it.
constexpr char16_t kPastedBlanks[] = {
    u' ',      u'\t',     u'\r',     u'\n',     u'\u00A0', u'\u3000', u'\u2000', u'\u2001',
    u'\u2002', u'\u2003', u'\u2004', u'\u2005', u'\u2006', u'\u2007', u'\u2008', u'\u2009',
    u'\u200A', u'\u200B', u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\uFEFF', u'\u200E',
    u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E',
};

}  // namespace

// Most tests here build a window of their own, so no search, selection or edit carries over from
// one data row to the next. The exception to the usual fixture is the test with a broken register,
// which must put its file in place before the tool starts.
class LookupTest : public QObject {
    Q_OBJECT
private:
    // Reads the boxes as they stand now, in the order of kResultBoxes, ready to compare with
    // seedShown() or kEmpty.
    static QStringList resultBoxes(ToolFixture& fixture)
    {
        QStringList shown;
        for (Control box : kResultBoxes)
            shown << fixture.shown(box);
        return shown;
    }

    // The window active, as the invigilator has it: what is typed goes to it.
    static bool activated(MainWindow& window)
    {
        // Activation is asked of the window system and arrives later, so the result is that of the
        // wait. Without an active window QApplication::focusWidget() is null and the focus checks
        // would fail.
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Takes a bare window so that tests which build an Application themselves can use it too. A
    // failed QCOMPARE in here records the failure but returns from this helper alone; the calling
    // test runs on.
    static void search(MainWindow& window, const QString& typed)
    {
        auto* searchBox = window.findChild<QLineEdit*>(QStringLiteral(u"编辑框1"));
        searchBox->setText(typed);
        // Read back from the box, since a QLineEdit may shorten what setText() gives it to its
        // maximum length. The 100000 character row would otherwise be compared with text the box
        // never held.
        const QString inTheBox = searchBox->text();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral(u"按钮1")), Qt::LeftButton);
        // The box keeps what was typed; only the comparison trims it.
        QCOMPARE(searchBox->text(), inTheBox);
    }
    static void search(ToolFixture& fixture, const QString& typed)
    {
        search(fixture.tool.window(), typed);
    }

private slots:
    // Qt Test runs this before each test function and each of its data rows. The rows below name
    // seed rows up to 41 and call 41 the last record, so another seed size must stop them here.
    void init() { QVERIFY(seedCandidates().size() == 41); }

    // Each row is a series of searches in one window; the boxes after the last count.
    void lookups_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("expected");

        // The ID with a letter at its end is the one that can tell an exact comparison from one
        // that ignores case; the lowercase row below is its counterpart.
        const QString xId = seedId(8);  // ends in "X"
        QVERIFY(xId.endsWith(u'X'));

        QTest::newRow("first record") << QStringList{seedId(1)} << seedShown(1);
        QTest::newRow("last record") << QStringList{seedId(41)} << seedShown(41);
        // The second search must begin at the first record again. One that went on behind record
        // 41, where the first search ended, would find nothing.
        QTest::newRow("same ID twice") << QStringList{seedId(41), seedId(41)} << seedShown(41);
        // The same rule seen from the middle: row 2 lies before row 30, so a search that goes on
        // from the last hit would miss it.
        QTest::newRow("an earlier record after a later one")
            << QStringList{seedId(30), seedId(2)} << seedShown(2);
        QTest::newRow("ID ending in X") << QStringList{xId} << seedShown(8);
        QTest::newRow("lowercase x") << QStringList{seedIdWithLowercaseX()} << kEmpty;
        // Blanks at the ends are trimmed before the comparison, so this still finds row 5. The
        // "space inside" row puts one after the sixth character, where trimming does not reach,
        // and must find nobody.
        QTest::newRow("spaces around") << QStringList{"  " + seedId(5) + "   "} << seedShown(5);
        QTest::newRow("tab and full-width space around")
            << QStringList{QStringLiteral(u"\t　") + seedId(6) + QStringLiteral(u"　")} << seedShown(6);
        QTest::newRow("space inside")
            << QStringList{seedId(5).left(6) + " " + seedId(5).mid(6)} << kEmpty;
        QTest::newRow("empty box") << QStringList{QString()} << kEmpty;
        QTest::newRow("only blanks") << QStringList{QStringLiteral(u"  　 ")} << kEmpty;
        // The first search fills the boxes, the second finds nobody: the boxes must be emptied, or
        // one candidate's data would stand beside another's ID.
        QTest::newRow("unknown after found") << QStringList{seedId(3), "110105199001011234"} << kEmpty;
        QTest::newRow("found after unknown") << QStringList{"000", seedId(3)} << seedShown(3);
        // A prefix is no match, and neither is the whole ID with a character added in the next
        // row. Together they rule out a comparison that stops at the shorter text.
        QTest::newRow("first 17 characters") << QStringList{seedId(9).left(17)} << kEmpty;
        QTest::newRow("one character more") << QStringList{seedId(9) + "0"} << kEmpty;
        // The name belongs to an existing candidate, so a hit here would mean that fields other
        // than the ID are searched.
        QTest::newRow("a name") << QStringList{seedShown(9)[0]} << kEmpty;
        QTest::newRow("100000 pasted characters") << QStringList{QString(100000, u'1')} << kEmpty;
        QTest::newRow("characters outside GBK and emoji")
            << QStringList{QStringLiteral(u"䶮😀") + seedId(4)} << kEmpty;
        // The NUL goes in after the third character. Unlike a blank at that place it is expected
        // to vanish, so the ID is whole again and row 4 is found.
        QTest::newRow("NUL from a paste is dropped")
            << QStringList{seedId(4).left(3) + QChar(u'\0') + seedId(4).mid(3)} << seedShown(4);
        // The quote must be compared as plain text. Pasted into a condition unescaped, it would
        // make the condition true for every record and show the first one.
        QTest::newRow("SQL in the box")
            << QStringList{QStringLiteral("' OR '1'='1")} << kEmpty;
    }
    void lookups()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        // Taken once the window is up, so that creating the register is not counted as a change;
        // from here on the file must stay the same byte for byte.
        const QByteArray before = fileDigest(fixture.folder.file(kRegisterFile));
        // Results in between are not compared. They matter through what they leave behind for the
        // last search.
        for (const QString& text : typed)
            search(fixture, text);
        QCOMPARE(resultBoxes(fixture), expected);
        // A lookup writes into the boxes just as typing does, but it must not count as an edit and
        // enable saving.
        QVERIFY(!fixture.button(Control::SaveButton)->isEnabled());
        QCOMPARE(fileDigest(fixture.folder.file(kRegisterFile)), before);
    }

    void enterInTheSearchBoxLooksUp()
    {
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        QLineEdit* searchBox = fixture.edit(Control::SearchBox);
        // The keys below are sent to the box itself, so this test shows that Enter starts the
        // lookup; where the keyboard goes by default is tested separately.
        searchBox->setFocus();
        QTest::keyClicks(searchBox, seedId(12));
        QTest::keyClick(searchBox, Qt::Key_Return);
        QCOMPARE(resultBoxes(fixture), seedShown(12));
        QVERIFY(!fixture.button(Control::SaveButton)->isEnabled());
    }

    // After a lookup, by the button or by Enter, the search box has the focus
    // with its whole text selected and unchanged, so the next ID typed replaces it.
    void theNextIdTypedReplacesTheLast_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("search button") << false;
        QTest::newRow("Enter") << true;
    }
    void theNextIdTypedReplacesTheLast()
    {
        QFETCH(bool, byEnter);
        ToolFixture fixture;
        MainWindow& window = fixture.tool.window();
        // typeOnKeyboard() is given the window and no box, so the text lands wherever the focus
        // is. That is the point of this test, and it needs an active window.
        QVERIFY(activated(window));
        QLineEdit* searchBox = fixture.edit(Control::SearchBox);
        // Enter is sent to the window and not to the search box, so it works the second time only
        // if the focus came back there after the first lookup.
        const auto lookUp = [&] {
            if (byEnter)
                QTest::keyClick(window.windowHandle(), Qt::Key_Return);
            else
                QTest::mouseClick(fixture.button(Control::SearchButton), Qt::LeftButton);
        };

        // The blanks make the text differ from the ID that is looked up. A box rewritten with the
        // trimmed ID, or a selection that covers just the ID, would fail the comparisons below.
        const QString first = u" "_qs + seedId(1) + u" "_qs;
        typeOnKeyboard(window, first);
        lookUp();
        QCOMPARE(resultBoxes(fixture), seedShown(1));
        QCOMPARE(QApplication::focusWidget(), searchBox);
        QCOMPARE(searchBox->text(), first);
        QCOMPARE(searchBox->selectedText(), first);

        // Nothing clears the box first. If the old text were not selected, the new ID would be
        // added to it and the box would hold both.
        typeOnKeyboard(window, seedId(2));
        QCOMPARE(searchBox->text(), seedId(2));
        lookUp();
        QCOMPARE(resultBoxes(fixture), seedShown(2));
        QCOMPARE(searchBox->selectedText(), seedId(2));

        // Not found leaves it the same way.
        typeOnKeyboard(window, u"000"_qs);
        lookUp();
        QCOMPARE(resultBoxes(fixture), kEmpty);
        QCOMPARE(QApplication::focusWidget(), searchBox);
        QCOMPARE(searchBox->selectedText(), u"000"_qs);
    }

    // IDs pasted from a spreadsheet or a mail, or sent by a card reader, through
    // the clipboard into the search box: blanks around the ID are not part of
    // it, blanks inside it are; the comparison stays exact.
    void pastedIds_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QStringList>("expected");
        const QString id = seedId(8);  // ends in "X"
        for (const char16_t blank : kPastedBlanks) {
            // Four hexadecimal digits, filled with zeros: a tab becomes "U+0009" and a no-break
            // space "U+00A0". The blanks themselves would be unreadable as row names.
            const QString name = u"U+%1"_qs.arg(static_cast<int>(blank), 4, 16, QChar(u'0')).toUpper();
            const QString character(QChar{blank});
            QTest::addRow("%s before", qPrintable(name)) << character + id << seedShown(8);
            QTest::addRow("%s after", qPrintable(name)) << id + character << seedShown(8);
            // The same blank, now after the sixth character of the ID, has to spoil the match;
            // removing blanks everywhere would wrongly find row 8.
            QTest::addRow("%s inside", qPrintable(name)) << id.left(6) + character + id.mid(6) << kEmpty;
        }
        QTest::newRow("a spreadsheet cell: CR LF after")
            << seedId(3) + u"\r\n"_qs << seedShown(3);
        QTest::newRow("a mail: no-break space, zero-width space, LF around")
            << u"\u00A0\u200B"_qs + seedId(4) + u"\u200B\n"_qs << seedShown(4);
        QTest::newRow("a card reader: BOM, direction marks")
            << u"\uFEFF\u202A\u200E"_qs + seedId(5) + u"\u202C\u200F"_qs << seedShown(5);
        QTest::newRow("lowercase x") << seedIdWithLowercaseX() << kEmpty;
        QString fullWidth;
        // Shifts each digit by the same distance into the full-width block: "1" is one above "0",
        // so it becomes U+FF11. These look like the ID but are other characters, and the lookup
        // must not fold them.
        for (QChar digit : seedId(1))
            fullWidth += QChar(digit.unicode() - u'0' + u'\uFF10');
        QTest::newRow("full-width digits") << fullWidth << kEmpty;
    }
    void pastedIds()
    {
        QFETCH(QString, pasted);
        QFETCH(QStringList, expected);
        ToolFixture fixture;
        MainWindow& window = fixture.tool.window();
        QVERIFY(activated(window));
        QLineEdit* searchBox = fixture.edit(Control::SearchBox);
        // The window must start with the focus in the search box, so that a paste needs no click
        // first.
        QCOMPARE(QApplication::focusWidget(), searchBox);

        QGuiApplication::clipboard()->setText(pasted);
        // Pastes with the platform's own key sequence, so the text takes the path through the line
        // edit that a user's paste takes, which setText() would bypass.
        QTest::keySequence(searchBox, QKeySequence::Paste);
        // The box holds what was pasted, line breaks and all: trimming is the lookup's.
        QCOMPARE(searchBox->text(), pasted);
        QTest::keyClick(searchBox, Qt::Key_Return);
        QCOMPARE(resultBoxes(fixture), expected);
        QCOMPARE(searchBox->text(), pasted);
    }

    void aLookupReplacesWhatWasTypedOverTheBoxes()
    {
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        // Fills the boxes by hand before each of the two lookups: the first must overwrite all
        // five with row 20, the second, which finds nobody, must empty all five.
        for (Control box : kResultBoxes)
            QTest::keyClicks(fixture.edit(box), QStringLiteral("typed"));
        search(fixture, seedId(20));
        QCOMPARE(resultBoxes(fixture), seedShown(20));
        for (Control box : kResultBoxes)
            QTest::keyClicks(fixture.edit(box), QStringLiteral("typed"));
        search(fixture, QStringLiteral("nobody"));
        QCOMPARE(resultBoxes(fixture), kEmpty);
    }

    void withoutARegisterNothingIsFound()
    {
        WorkFolder folder;
        // Written before the tool starts, so that it meets a file of the register's name which is
        // no database.
        writeFile(folder.file(kRegisterFile), QByteArray("not a register"));
        RecordingPrintService printer;
        FixedClock clock;
        Application tool(printer, clock);
        tool.start();
        auto* name = tool.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框_姓名"));
        // Without this the box might be empty all along, and the check below would pass even if
        // the search did nothing.
        name->setText(QStringLiteral("typed"));
        search(tool.window(), seedId(1));
        QCOMPARE(name->text(), QString());
        QFile file(folder.file(kRegisterFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The tool must neither repair nor replace a file it cannot open; the content has to be
        // exactly what was written above.
        QCOMPARE(file.readAll(), QByteArray("not a register"));
    }

    // The save button through its states; each row edits one box.
    void saveButtonFollowsEdits_data()
    {
        QTest::addColumn<int>("box");
        for (int i = 0; i < kResultBoxes.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("box %1").arg(i + 1))) << i;
    }
    void saveButtonFollowsEdits()
    {
        QFETCH(int, box);
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        QPushButton* save = fixture.button(Control::SaveButton);
        QLineEdit* edited = fixture.edit(kResultBoxes[box]);
        QVERIFY(!save->isEnabled());

        QTest::keyClicks(edited, QStringLiteral("9"));
        QVERIFY(save->isEnabled());

        // In place before the click, because the message box comes up during it and needs an
        // answer for the test to go on.
        MessageBoxAnswerer boxes;
        const SeenMessageBox& seen = boxes.seen;
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(seen.count, 1);
        QCOMPARE(seen.text, QStringLiteral(u"您无权修改数据！！！"));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QVERIFY(seen.modal);
        // After the refusal the button is off again although the typed "9" stays in the box: the
        // next edit is what turns it on.
        QVERIFY(!save->isEnabled());
        QCOMPARE(edited->text(), QStringLiteral("9"));

        // An edit, then a lookup: the lookup has the last word.
        QTest::keyClicks(edited, QStringLiteral("8"));
        QVERIFY(save->isEnabled());
        search(fixture, seedId(1));
        QVERIFY(!save->isEnabled());
    }

    void nothingTypedIsEverSaved()
    {
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        const QByteArray before = fileDigest(fixture.folder.file(kRegisterFile));
        search(fixture, seedId(7));
        QLineEdit* time = fixture.edit(Control::ExamTimeBox);
        // With the whole time selected, the keys replace it instead of adding to it.
        time->selectAll();
        QTest::keyClicks(time, QStringLiteral("20260105 09:00-11:00"));
        MessageBoxAnswerer boxes;
        const SeenMessageBox& seen = boxes.seen;
        QTest::mouseClick(fixture.button(Control::SaveButton), Qt::LeftButton);
        QCOMPARE(seen.count, 1);
        // Closed before the digest is taken, so that anything written on the way out would show as
        // well.
        fixture.tool.window().close();
        QCOMPARE(fileDigest(fixture.folder.file(kRegisterFile)), before);

        // A new start shows what the register always held.
        Application again(fixture.printer, fixture.clock);
        // A second Application reads the register afresh, so the time it shows comes from the file
        // and not from boxes the first window had filled.
        again.start();
        search(again.window(), seedId(7));
        QCOMPARE(again.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框_考试时间"))->text(),
                 QStringLiteral("20150822 13:00-15:00"));
    }
};

// QTEST_MAIN, unlike the guiless form, sets up an application object that can show widgets, which
// every test here needs.
QTEST_MAIN(LookupTest)
#include "test_lookup.moc"
