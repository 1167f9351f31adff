#include "register/SeedCandidates.h"
#include "support/ToolFixture.h"

#include <QTest>

namespace {

const QList<Control> kResultBoxes = {Control::编辑框_姓名, Control::编辑框_身份证号码,
                                     Control::编辑框_准考证号, Control::编辑框_考试时间,
                                     Control::编辑框_其他事项};

QStringList seedShown(int row)
{
    const SeedCandidate& seed = seedCandidates()[static_cast<size_t>(row - 1)];
    QStringList shown;
    for (const Text& value : seedRecord(seed))
        shown << textcodec::fromText(value);
    return shown;
}

const QStringList kEmpty(5);

QString seedId(int row) { return seedShown(row)[1]; }

}  // namespace

class LookupTest : public QObject {
    Q_OBJECT
private:
    static QStringList resultBoxes(ToolFixture& fixture)
    {
        QStringList shown;
        for (Control box : kResultBoxes)
            shown << fixture.shown(box);
        return shown;
    }

    static void search(MainWindow& window, const QString& typed)
    {
        auto* searchBox = window.findChild<QLineEdit*>(QStringLiteral(u"编辑框1"));
        searchBox->setText(typed);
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
    void init() { QVERIFY(seedCandidates().size() == 41); }

    // Each row is a series of searches in one window; the boxes after the last count.
    void lookups_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("expected");

        const QString xId = seedId(8);  // ends in "X"
        QVERIFY(xId.endsWith(u'X'));
        QString lowerX = xId;
        lowerX.back() = u'x';

        QTest::newRow("first record") << QStringList{seedId(1)} << seedShown(1);
        QTest::newRow("last record") << QStringList{seedId(41)} << seedShown(41);
        QTest::newRow("same ID twice") << QStringList{seedId(41), seedId(41)} << seedShown(41);
        QTest::newRow("an earlier record after a later one")
            << QStringList{seedId(30), seedId(2)} << seedShown(2);
        QTest::newRow("ID ending in X") << QStringList{xId} << seedShown(8);
        QTest::newRow("lowercase x") << QStringList{lowerX} << kEmpty;
        QTest::newRow("spaces around") << QStringList{"  " + seedId(5) + "   "} << seedShown(5);
        QTest::newRow("tab and full-width space around")
            << QStringList{QStringLiteral(u"\t　") + seedId(6) + QStringLiteral(u"　")} << seedShown(6);
        QTest::newRow("space inside")
            << QStringList{seedId(5).left(6) + " " + seedId(5).mid(6)} << kEmpty;
        QTest::newRow("empty box") << QStringList{QString()} << kEmpty;
        QTest::newRow("only blanks") << QStringList{QStringLiteral(u"  　 ")} << kEmpty;
        QTest::newRow("unknown after found") << QStringList{seedId(3), "110105199001011234"} << kEmpty;
        QTest::newRow("found after unknown") << QStringList{"000", seedId(3)} << seedShown(3);
        QTest::newRow("first 17 characters") << QStringList{seedId(9).left(17)} << kEmpty;
        QTest::newRow("one character more") << QStringList{seedId(9) + "0"} << kEmpty;
        QTest::newRow("a name") << QStringList{seedShown(9)[0]} << kEmpty;
        QTest::newRow("100000 pasted characters") << QStringList{QString(100000, u'1')} << kEmpty;
        QTest::newRow("characters outside GBK and emoji")
            << QStringList{QStringLiteral(u"䶮😀") + seedId(4)} << kEmpty;
        QTest::newRow("NUL from a paste is dropped")
            << QStringList{seedId(4).left(3) + QChar(u'\0') + seedId(4).mid(3)} << seedShown(4);
        QTest::newRow("SQL in the box")
            << QStringList{QStringLiteral("' OR '1'='1")} << kEmpty;
    }
    void lookups()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        const QByteArray before = fileDigest(fixture.folder.file(kRegisterFile));
        for (const QString& text : typed)
            search(fixture, text);
        QCOMPARE(resultBoxes(fixture), expected);
        QVERIFY(!fixture.button(Control::按钮2)->isEnabled());
        QCOMPARE(fileDigest(fixture.folder.file(kRegisterFile)), before);
    }

    void enterInTheSearchBoxLooksUp()
    {
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
        QLineEdit* searchBox = fixture.edit(Control::编辑框1);
        searchBox->setFocus();
        QTest::keyClicks(searchBox, seedId(12));
        QTest::keyClick(searchBox, Qt::Key_Return);
        QCOMPARE(resultBoxes(fixture), seedShown(12));
        QVERIFY(!fixture.button(Control::按钮2)->isEnabled());
    }

    void aLookupReplacesWhatWasTypedOverTheBoxes()
    {
        ToolFixture fixture;
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.tool.window()));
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
        writeFile(folder.file(kRegisterFile), QByteArray("not a register"));
        RecordingPrintService printer;
        FixedClock clock;
        Application tool(printer, clock);
        tool.start();
        auto* name = tool.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框_姓名"));
        name->setText(QStringLiteral("typed"));
        search(tool.window(), seedId(1));
        QCOMPARE(name->text(), QString());
        QFile file(folder.file(kRegisterFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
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
        QPushButton* save = fixture.button(Control::按钮2);
        QLineEdit* edited = fixture.edit(kResultBoxes[box]);
        QVERIFY(!save->isEnabled());

        QTest::keyClicks(edited, QStringLiteral("9"));
        QVERIFY(save->isEnabled());

        SeenMessageBox seen;
        answerMessageBoxes(seen);
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(seen.count, 1);
        QCOMPARE(seen.text, QStringLiteral(u"您无权修改数据！！！"));
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QVERIFY(seen.modal);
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
        QLineEdit* time = fixture.edit(Control::编辑框_考试时间);
        time->selectAll();
        QTest::keyClicks(time, QStringLiteral("20260105 09:00-11:00"));
        SeenMessageBox seen;
        answerMessageBoxes(seen);
        QTest::mouseClick(fixture.button(Control::按钮2), Qt::LeftButton);
        QCOMPARE(seen.count, 1);
        fixture.tool.window().close();
        QCOMPARE(fileDigest(fixture.folder.file(kRegisterFile)), before);

        // A new start shows what the register always held.
        Application again(fixture.printer, fixture.clock);
        again.start();
        search(again.window(), seedId(7));
        QCOMPARE(again.window().findChild<QLineEdit*>(QStringLiteral(u"编辑框_考试时间"))->text(),
                 QStringLiteral("20150822 13:00-15:00"));
    }
};

QTEST_MAIN(LookupTest)
#include "test_lookup.moc"
