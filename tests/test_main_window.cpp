/*
 * Checks the main window against a written table of its controls and follows it from start to
 * close. The table gives each control's class, parent, place, caption and state. The other tests
 * cover the fixed size, the order in which register and window appear, the Tab order, the
 * tooltips, and the end of the event loop. SqliteProbe counts the records in the register file
 * itself, so the tool's own store is not the witness for its content.
 */
#include "support/SqliteProbe.h"
#include "support/ToolFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

namespace {

// The five boxes that a lookup fills. The tooltip and search box tests treat them alike, so the
// order matters little here.
const QList<Control> kResultBoxes = {Control::NameBox, Control::IdNumberBox, Control::AdmissionNumberBox,
                                     Control::ExamTimeBox, Control::RemarksBox};

// Checks, when the window is first shown, that the register is already open
// and complete, so that no event of the window can find it missing.
class FirstShowWitness : public QObject {
public:
    FirstShowWitness(Application& tool, QString registerFile)
        : tool_(tool), registerFile_(std::move(registerFile))
    {
    }

    // Counts every show event, also those after the first, so that the test can tell a window
    // shown once from one shown again.
    int shows = 0;
    bool storeWasOpen = false;
    QByteArray recordsThen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The count goes up for show events alone, since the left side is tested first. The old
        // value is compared, so the body runs at the first show and the results are not
        // overwritten by a later one.
        if (event->type() == QEvent::Show && shows++ == 0) {
            storeWasOpen = tool_.store().isOpen();
            // Counted through the path of the file, so the records must already be there for
            // another reader, not just pending in the tool's own connection.
            recordsThen = SqliteProbe(registerFile_).value("SELECT count(*) FROM records");
        }
        // The base class filters nothing out, so the window still receives its show event.
        return QObject::eventFilter(watched, event);
    }

private:
    // A reference, so the Application has to outlive the witness. The test declares the witness
    // after it, and it is therefore destroyed first.
    Application& tool_;
    QString registerFile_;
};

}  // namespace

// Object names are the keys here: the table finds controls by them and the Tab test lists them, so
// renaming a control breaks tests although nothing visible has changed.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsStandAsLaidOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");

        // Turns one line of literals into a data row, named after the control so that a failure
        // says which one it was. Controls are enabled unless a line says otherwise.
        const auto row = [](const char16_t* name, const char* kind, const char16_t* parent,
                            QRect geometry, const char16_t* caption, bool enabled = true) {
            QTest::newRow(QString::fromUtf16(name).toUtf8().constData())
                << QString::fromUtf16(name) << QString::fromLatin1(kind)
                << QString::fromUtf16(parent) << geometry << QString::fromUtf16(caption) << enabled;
        };
        row(u"按钮1", "QPushButton", u"窗口", {216, 8, 80, 24}, u"查 找");
        row(u"标签1", "QLabel", u"窗口", {24, 32, 56, 24}, u"身份证号=");
        row(u"编辑框1", "QLineEdit", u"窗口", {80, 32, 120, 24}, u"");
        row(u"按钮_打印", "QPushButton", u"窗口", {216, 47, 80, 24}, u"打印");
        row(u"分组框1", "QGroupBox", u"窗口", {24, 88, 240, 240}, u"结果");
        // From here on the parent is the group box, and places count from its corner: (19, 24)
        // inside the box at (24, 88) is (43, 112) in the window.
        row(u"标签2", "QLabel", u"分组框1", {19, 24, 56, 24}, u"姓名:");
        row(u"编辑框_姓名", "QLineEdit", u"分组框1", {88, 24, 82, 24}, u"");
        row(u"标签5", "QLabel", u"分组框1", {19, 55, 56, 24}, u"身份证号:");
        row(u"编辑框_身份证号码", "QLineEdit", u"分组框1", {88, 56, 112, 24}, u"");
        row(u"标签3", "QLabel", u"分组框1", {19, 88, 56, 24}, u"准考证号:");
        row(u"编辑框_准考证号", "QLineEdit", u"分组框1", {88, 87, 82, 24}, u"");
        row(u"标签4", "QLabel", u"分组框1", {16, 124, 60, 24}, u"考试时间:");
        row(u"编辑框_考试时间", "QLineEdit", u"分组框1", {88, 124, 144, 24}, u"");
        row(u"标签6", "QLabel", u"分组框1", {6, 159, 69, 24}, u"其他事项:");
        row(u"编辑框_其他事项", "QLineEdit", u"分组框1", {88, 160, 82, 24}, u"");
        // The one control that starts disabled, as there is no edit to save yet.
        row(u"按钮2", "QPushButton", u"分组框1", {64, 191, 120, 32}, u"保存修改", false);
    }
    void controlsStandAsLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);

        ToolFixture fixture;
        MainWindow& window = fixture.tool.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* widget = window.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        // The exact class name is compared, so a subclass with its own Q_OBJECT would fail even
        // though it is still that kind of widget.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->isEnabled(), enabled);
        QVERIFY(widget->isVisible());

        // Each kind of widget keeps its caption under a different accessor. For a line edit the
        // text itself is taken, which must be empty at the start.
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            shown = group->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            shown = edit->text();
            QVERIFY(!edit->isReadOnly());
        }
        QCOMPARE(shown, caption);

        const bool takesFocus = kind == QLatin1String("QLineEdit") || kind == QLatin1String("QPushButton");
        // Labels and the group box must refuse the focus; otherwise they would become extra stops
        // for the Tab key.
        QCOMPARE(widget->focusPolicy() != Qt::NoFocus, takesFocus);
        // A label narrower than its hint cuts its caption off, which depends on the font in use
        // and not just on the geometry compared above.
        if (auto* label = qobject_cast<QLabel*>(widget))
            QVERIFY2(label->sizeHint().width() <= geometry.width(), "caption does not fit its label");
    }

    void theWindowHasItsFixedSize()
    {
        ToolFixture fixture;
        MainWindow& window = fixture.tool.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.objectName(), QStringLiteral(u"窗口"));
        QCOMPARE(window.size(), QSize(310, 381));
        // Equal limits leave no size but this one, so the window cannot be resized.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(window.windowTitle(), QStringLiteral(u"准考证打印"));
        // Sixteen controls with widgets; the printer has none.
        int controls = 0;
        // Counts descendants at any depth, the children of the group box included. Unnamed
        // widgets, such as those Qt makes for itself, are left out. The total equals the number of
        // rows in the layout table, so a named control added without a row shows up here.
        for (QWidget* child : window.findChildren<QWidget*>())
            controls += child->objectName().isEmpty() ? 0 : 1;
        QCOMPARE(controls, 16);
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral(u"打印机1")));
    }

    void startingCreatesTheRegisterBeforeTheWindowShows()
    {
        WorkFolder folder;
        RecordingPrintService printer;
        FixedClock clock;
        Application tool(printer, clock);
        FirstShowWitness witness(tool, folder.file(kRegisterFile));
        // Installed before start(), because the show event to be observed is sent during that
        // call.
        tool.window().installEventFilter(&witness);
        // Constructing the Application must not touch the disk or open the store yet; the checks
        // after start() prove something only because of this.
        QVERIFY(!QFile::exists(folder.file(kRegisterFile)));
        QVERIFY(!tool.store().isOpen());
        tool.start();
        QCOMPARE(witness.shows, 1);
        QVERIFY(witness.storeWasOpen);
        QCOMPARE(witness.recordsThen, QByteArray("41"));
        tool.window().removeEventFilter(&witness);
    }

    // A desk works from the keyboard: what is typed at start goes into the
    // search box, and Tab walks the controls in the order they are used.
    void theKeyboardStartsInTheSearchBoxAndTabsInOrder()
    {
        ToolFixture fixture;
        MainWindow& window = fixture.tool.window();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Nothing has been clicked or focused by the test, so this is the focus the window sets by
        // itself.
        QCOMPARE(QApplication::focusWidget(), fixture.widget(Control::SearchBox));

        typeOnKeyboard(window, u"110105"_qs);
        QCOMPARE(fixture.shown(Control::SearchBox), u"110105"_qs);

        // An edit enables the save button, the last stop before the search box again.
        fixture.edit(Control::RemarksBox)->setText(u"9"_qs);
        // A disabled button is skipped by Tab, so without the edit above the save button would be
        // missing from the list.
        QVERIFY(fixture.button(Control::SaveButton)->isEnabled());
        QStringList visited;
        // There are nine stops, so the ninth Tab is back in the search box and the tenth reaches
        // the search button again, which shows that the round closes.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{u"按钮1"_qs, u"按钮_打印"_qs, u"编辑框_姓名"_qs,
                                       u"编辑框_身份证号码"_qs, u"编辑框_准考证号"_qs,
                                       u"编辑框_考试时间"_qs, u"编辑框_其他事项"_qs, u"按钮2"_qs,
                                       u"编辑框1"_qs, u"按钮1"_qs}));
    }

    // A value wider than its box can be read whole from its tooltip.
    void eachBoxShowsItsWholeTextAsTooltip()
    {
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        for (Control box : kResultBoxes)
            QCOMPARE(fixture.edit(box)->toolTip(), QString());
        fixture.edit(Control::SearchBox)->setText(QStringLiteral("510107197708041927"));
        QTest::mouseClick(fixture.button(Control::SearchButton), Qt::LeftButton);
        // Makes sure that the lookup found somebody. Were the boxes empty, the comparison of
        // tooltips with texts below would pass without testing anything.
        QCOMPARE(fixture.shown(Control::IdNumberBox), QStringLiteral("510107197708041927"));
        for (Control box : kResultBoxes)
            QCOMPARE(fixture.edit(box)->toolTip(), fixture.shown(box));
        for (Control box : kResultBoxes) {
            // Moves the cursor to the end and drops any selection, so the digits are added to the
            // value and the text gets longer than the box is wide.
            QTest::keyClick(fixture.edit(box), Qt::Key_End);
            QTest::keyClicks(fixture.edit(box), QStringLiteral("0123456789"));
            QVERIFY(fixture.shown(box).endsWith(QStringLiteral("0123456789")));
            QCOMPARE(fixture.edit(box)->toolTip(), fixture.shown(box));
        }
        fixture.edit(Control::SearchBox)->setText(QStringLiteral("nobody"));
        QTest::mouseClick(fixture.button(Control::SearchButton), Qt::LeftButton);
        // The tooltip must go when the text goes, or a box emptied by a failed lookup would still
        // show the previous candidate.
        for (Control box : kResultBoxes)
            QCOMPARE(fixture.edit(box)->toolTip(), QString());
    }

    void typingInTheSearchBoxChangesNothingElse()
    {
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        QTest::keyClicks(fixture.edit(Control::SearchBox), QStringLiteral("110105"));
        QCOMPARE(fixture.shown(Control::SearchBox), QStringLiteral("110105"));
        for (Control box : kResultBoxes)
            QCOMPARE(fixture.shown(box), QString());
        QVERIFY(!fixture.button(Control::SaveButton)->isEnabled());
        // Typing must not reach the printer either.
        QVERIFY(fixture.printer.calls.isEmpty());
    }

    void closingTheWindowClosesTheRegisterAndEndsTheLoopWithZero()
    {
        ToolFixture fixture;
        MainWindow& window = fixture.tool.window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(fixture.tool.store().isOpen());
        // Runs once exec() has started the loop. Closed before that, the window would be gone
        // already and no closing would be left to end the loop.
        QTimer::singleShot(0, &window, &QWidget::close);
        QCOMPARE(QApplication::exec(), 0);
        // Checked before the file is probed, so the count that follows is read from a register the
        // tool no longer holds.
        QVERIFY(!fixture.tool.store().isOpen());
        // Closed, the register file is left complete and alone.
        QCOMPARE(SqliteProbe(fixture.folder.file(kRegisterFile)).value("SELECT count(*) FROM records"),
                 QByteArray("41"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
