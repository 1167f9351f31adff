#include "checkin/CheckInWindow.h"
#include "checkin/DoorOptions.h"
#include "server/ServerCheckIn.h"
#include "support/MadeUpCandidates.h"
#include "support/PlainJpeg.h"
#include "support/RegisterTool.h"
#include "support/WorkFolder.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// The door's window in-process, on registers the built admission-register
// imported: scans typed into it as a reader types them, what the card and
// the counts then show (to the eye and to a screen reader), which tone was
// asked for, undo, the choice of sitting, and a door with no register.
namespace {

class SetClock final : public Clock {
public:
    CalendarDate today() const override { return {2026, 6, 7}; }
    TimeOfDay timeOfDay() const override { return {8, 12, 5}; }
};

class RecordingSounds final : public DoorSounds {
public:
    void play(Sound sound) override { played.push_back(sound); }
    std::vector<Sound> played;
};

using Sound = DoorSounds::Sound;

const QString kZhang = withCheckCharacter(QStringLiteral("11010519900307123"));  // with a photo
const QString kLi = withCheckCharacter(QStringLiteral("31011519851111456"));
const QString kWang = withCheckCharacter(QStringLiteral("44030119790505780"));
const QString kZhao = withCheckCharacter(QStringLiteral("51010720000229001"));  // the afternoon
const QString kStranger = withCheckCharacter(QStringLiteral("11010519900307999"));
// Room 03 has the many candidates that the fast scans take.
constexpr int kRoomThree = 20;

QString sheetLine(const QString& name, const QString& id, const QString& number, const QString& time)
{
    return QStringLiteral("%1,%2,%3,%4,\n").arg(name, id, number, time);
}

QByteArray sheet(bool withAfternoon)
{
    QString text = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    text += sheetLine(QStringLiteral(u"张伟"), kZhang, QStringLiteral("KSZX-01-01"), kMorning);
    text += sheetLine(QStringLiteral(u"李娜"), kLi, QStringLiteral("KSZX-01-02"), kMorning);
    text += sheetLine(QStringLiteral(u"王芳"), kWang, QStringLiteral("KSZX-05-03"), kMorning);
    for (int i = 0; i < kRoomThree; ++i)
        text += sheetLine(madeUpName(i), madeUpId(i), QStringLiteral("KSZX-03-%1").arg(i + 1, 2, 10, QChar(u'0')),
                          kMorning);
    if (withAfternoon)
        text += sheetLine(QStringLiteral(u"赵强"), kZhao, QStringLiteral("KSZX-02-07"), kAfternoon);
    return text.toUtf8();
}

// One candidate in each of more rooms than the door's header lists.
QByteArray manyRoomsSheet()
{
    QString text = QStringLiteral(u"姓名,身份证号码,准考证号,考试时间,其他事项\n");
    for (int room = 1; room <= 9; ++room)
        text += sheetLine(madeUpName(100 + room), madeUpId(100 + room),
                          QStringLiteral("KSZX-%1-01").arg(room, 2, 10, QChar(u'0')), kMorning);
    return text.toUtf8();
}

QByteArray portraitJpeg() { return plainJpeg(300, 400, QColor(90, 120, 200)); }

}  // namespace

class CheckInWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void passFillsTheCard();
    void verdictsOnTheCard_data();
    void verdictsOnTheCard();
    void tabIsASeparatorInTheScan();
    void scansBackToBackAreTakenInOrder();
    void keysTwoMillisecondsApartAreAllTaken();
    void eachRoomsCountFollowsThePass();
    void anotherDesksPassIsReadAfterThisDoorsOwn();
    void aWholeVenueShowsItsTotalsAlone();
    void undoVoidsTheLatestArrival();
    void nothingButTheInputTakesFocus();
    void withoutARegisterEveryScanIsRefused_data();
    void withoutARegisterEveryScanIsRefused();
    void serverOutOfReachPassesOffline();
    void arrivalsOfAnotherRegisterAreLeftAlone();
    void sittingIsChosenWithTheKeys();
    void commandLine_data();
    void commandLine();

private:
    void openDoor(DoorSettings settings = {});
    void scan(const QString& text);
    QLabel* label(const QString& name) const;
    QString shown(const QString& name) const { return label(name)->text(); }
    void verifyReadable() const;

    QTemporaryDir imported_;
    std::unique_ptr<WorkFolder> folder_;
    SetClock clock_;
    RecordingSounds sounds_;
    std::unique_ptr<CheckInWindow> window_;
    QLineEdit* input_ = nullptr;
};

void CheckInWindowTest::initTestCase()
{
    QVERIFY(imported_.isValid());
    const QString photos = imported_.filePath(QStringLiteral(u"照片"));
    QVERIFY(QDir().mkpath(photos));
    writeFile(photos + u'/' + kZhang + QStringLiteral(".jpg"), portraitJpeg());
    writeFile(imported_.filePath(QStringLiteral(u"上午.csv")), sheet(false));
    writeFile(imported_.filePath(QStringLiteral(u"两场.csv")), sheet(true));
    ToolRun run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"上午.csv"), QStringLiteral("--photos"),
                                   QStringLiteral(u"照片"), QStringLiteral("-o"), QStringLiteral(u"上午.edb")},
                                  imported_.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"两场.csv"), QStringLiteral("-o"),
                           QStringLiteral(u"两场.edb")},
                          imported_.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    writeFile(imported_.filePath(QStringLiteral(u"九个考场.csv")), manyRoomsSheet());
    run = runRegisterTool({QStringLiteral("import"), QStringLiteral(u"九个考场.csv"), QStringLiteral("-o"),
                           QStringLiteral(u"九个考场.edb")},
                          imported_.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
}

void CheckInWindowTest::init()
{
    folder_ = std::make_unique<WorkFolder>();
    QVERIFY(QFile::copy(imported_.filePath(QStringLiteral(u"上午.edb")), kRegisterFile));
    sounds_.played.clear();
}

void CheckInWindowTest::cleanup()
{
    window_.reset();
    folder_.reset();
}

void CheckInWindowTest::openDoor(DoorSettings settings)
{
    window_.reset();
    if (settings.door.isEmpty())
        settings.door = QStringLiteral(u"1号门");
    CheckInProblem problem;
    std::unique_ptr<CheckIn> checkIn = CheckIn::open(kRegisterFile, settings, clock_, {}, &problem);
    window_ = std::make_unique<CheckInWindow>(std::move(checkIn), describe(problem), sounds_);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    input_ = window_->findChild<QLineEdit*>(QStringLiteral(u"扫描框"));
    QVERIFY(input_);
}

// As a reader types: key by key, Chinese characters as a keyboard with an
// input method gives them (a key event with the text and no key code).
void typeInto(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x80) {
            QTest::keyClick(widget, character.toLatin1());
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(widget, &press);
    }
}

// The characters, then Enter.
void CheckInWindowTest::scan(const QString& text)
{
    typeInto(input_, text);
    QTest::keyClick(input_, Qt::Key_Return);
}

QLabel* CheckInWindowTest::label(const QString& name) const
{
    auto* found = window_->findChild<QLabel*>(name);
    if (!found)
        qFatal("no label %s", qPrintable(name));
    return found;
}

// What a screen reader gets is what the eye sees, and no whole ID number
// stays anywhere on the window.
void CheckInWindowTest::verifyReadable() const
{
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        if (widget->objectName().startsWith(QStringLiteral("qt_")) || widget->objectName().isEmpty())
            continue;
        QCOMPARE(widget->accessibleName(), widget->objectName());
        const auto* shown = qobject_cast<QLabel*>(widget);
        if (shown && shown->pixmap().isNull())
            QCOMPARE(shown->accessibleDescription(), shown->text());
        for (const QString& id : {kZhang, kLi, kWang, kStranger}) {
            QVERIFY2(!widget->accessibleDescription().contains(id), qPrintable(widget->objectName()));
            if (shown)
                QVERIFY2(!shown->text().contains(id), qPrintable(widget->objectName()));
        }
    }
    QVERIFY(input_->text().isEmpty());
}

void CheckInWindowTest::passFillsTheCard()
{
    openDoor();
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("0"));
    QCOMPARE(shown(QStringLiteral(u"计数_应到")), QString::number(3 + kRoomThree));
    scan(kZhang);

    QLabel* verdict = label(QStringLiteral(u"卡片_结论"));
    QCOMPARE(verdict->text(), QStringLiteral(u"通过"));
    const QColor colour = verdict->palette().color(QPalette::Window);
    QVERIFY2(colour.green() > 2 * colour.red() && colour.green() > 2 * colour.blue(), qPrintable(colour.name()));
    QVERIFY(QFontInfo(verdict->font()).pixelSize() >= 48);
    QVERIFY(QFontInfo(label(QStringLiteral(u"卡片_姓名"))->font()).pixelSize() >= 36);
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), QStringLiteral(u"张伟"));
    QCOMPARE(shown(QStringLiteral(u"卡片_考场")), QStringLiteral("01"));
    QCOMPARE(shown(QStringLiteral(u"卡片_座位")), QStringLiteral("01"));
    QCOMPARE(shown(QStringLiteral(u"卡片_准考证号")), QStringLiteral("KSZX-01-01"));
    QCOMPARE(shown(QStringLiteral(u"卡片_身份证号")), maskedAsExpected(kZhang));
    QLabel* photo = label(QStringLiteral(u"卡片_照片"));
    QVERIFY(!photo->pixmap().isNull());
    QCOMPARE(photo->accessibleDescription(), QStringLiteral(u"照片"));
    // Scaled into the 3:4 box whole.
    QVERIFY(photo->pixmap().width() <= photo->width() && photo->pixmap().height() <= photo->height());
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    QCOMPARE(sounds_.played, std::vector<Sound>{Sound::Pass});
    verifyReadable();
}

void CheckInWindowTest::verdictsOnTheCard_data()
{
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QString>("cutoff");
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("arrived");

    QTest::newRow("the same ID again")
        << QStringList{} << QString() << QStringList{kZhang, kZhang} << QStringLiteral(u"已签到")
        << QStringLiteral(u"张伟") << QStringLiteral(u"已于 08:12:05 在 1号门 签到") << QStringLiteral(u"照片")
        << QStringLiteral("1");
    QTest::newRow("admission number, no photo")
        << QStringList{} << QString() << QStringList{QStringLiteral("KSZX-05-03")} << QStringLiteral(u"通过")
        << QStringLiteral(u"王芳") << QString() << QStringLiteral(u"无照片") << QStringLiteral("1");
    QTest::newRow("by ID, then by admission number")
        << QStringList{} << QString() << QStringList{kLi, QStringLiteral("KSZX-01-02")} << QStringLiteral(u"已签到")
        << QStringLiteral(u"李娜") << QStringLiteral(u"已于 08:12:05 在 1号门 签到") << QStringLiteral(u"无照片")
        << QStringLiteral("1");
    QTest::newRow("nobody's ID, masked")
        << QStringList{} << QString() << QStringList{kStranger} << QStringLiteral(u"不是本考点考生") << QString()
        << QStringLiteral(u"读到：") + maskedAsExpected(kStranger) << QString() << QStringLiteral("0");
    QTest::newRow("a stray character stuck to an ID")
        << QStringList{} << QString() << QStringList{kZhang + u'7'} << QStringLiteral(u"不是本考点考生") << QString()
        << QStringLiteral(u"读到：") + QString(15, u'*') + (kZhang + u'7').right(4)
        << QString() << QStringLiteral("0");
    // The face of the scan before never stays on the card.
    QTest::newRow("a photo, then nobody")
        << QStringList{} << QString() << QStringList{kZhang, kStranger} << QStringLiteral(u"不是本考点考生") << QString()
        << QStringLiteral(u"读到：") + maskedAsExpected(kStranger) << QString() << QStringLiteral("1");
    QTest::newRow("a photo, then a candidate without")
        << QStringList{} << QString() << QStringList{kZhang, kLi} << QStringLiteral(u"通过")
        << QStringLiteral(u"李娜") << QString() << QStringLiteral(u"无照片") << QStringLiteral("2");
    QTest::newRow("another room's door") << QStringList{QStringLiteral("5")} << QString() << QStringList{kZhang}
                                         << QStringLiteral(u"考场不符") << QStringLiteral(u"张伟")
                                         << QStringLiteral(u"请到 01 考场") << QStringLiteral(u"照片")
                                         << QStringLiteral("0");
    QTest::newRow("after the cut-off") << QStringList{} << QStringLiteral("08:00") << QStringList{kZhang}
                                       << QStringLiteral(u"已过入场时间") << QStringLiteral(u"张伟")
                                       << QStringLiteral(u"入场截止时间 08:00") << QStringLiteral(u"照片")
                                       << QStringLiteral("0");
    QTest::newRow("wrong room, then the right one")
        << QStringList{QStringLiteral("05")} << QString() << QStringList{kZhang, kWang} << QStringLiteral(u"通过")
        << QStringLiteral(u"王芳") << QString() << QStringLiteral(u"无照片") << QStringLiteral("1");
}

void CheckInWindowTest::verdictsOnTheCard()
{
    QFETCH(QStringList, rooms);
    QFETCH(QString, cutoff);
    QFETCH(QStringList, scans);
    QFETCH(QString, verdict);
    QFETCH(QString, name);
    QFETCH(QString, note);
    QFETCH(QString, photo);
    QFETCH(QString, arrived);
    DoorSettings settings;
    settings.rooms = rooms;
    if (!cutoff.isEmpty())
        settings.cutoff = parseTimeOfDay(cutoff);
    openDoor(settings);
    for (const QString& each : scans)
        scan(each);

    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), verdict);
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), name);
    QCOMPARE(shown(QStringLiteral(u"卡片_说明")), note);
    QLabel* photoBox = label(QStringLiteral(u"卡片_照片"));
    QCOMPARE(photoBox->accessibleDescription(), photo);
    QCOMPARE(!photoBox->pixmap().isNull(), photo == QStringLiteral(u"照片"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), arrived);
    const QColor colour = label(QStringLiteral(u"卡片_结论"))->palette().color(QPalette::Window);
    const bool passed = verdict == QStringLiteral(u"通过");
    QCOMPARE(passed ? colour.green() > 2 * colour.red() : colour.red() > 2 * colour.green(), true);
    QCOMPARE(sounds_.played.back(), passed ? Sound::Pass : Sound::Refusal);
    QCOMPARE(qsizetype(sounds_.played.size()), scans.size());
    verifyReadable();
}

void CheckInWindowTest::tabIsASeparatorInTheScan()
{
    openDoor();
    typeInto(input_, QStringLiteral(u"张伟"));
    QTest::keyClick(input_, Qt::Key_Tab);
    typeInto(input_, QStringLiteral(u"男\t汉\t") + kZhang);
    QTest::keyClick(input_, Qt::Key_Tab);
    typeInto(input_, QStringLiteral(u"北京市朝阳区"));
    QCOMPARE(input_->text(), QStringLiteral(u"张伟\t男\t汉\t") + kZhang + QStringLiteral(u"\t北京市朝阳区"));
    QCOMPARE(window_->focusWidget(), input_);
    QTest::keyClick(input_, Qt::Key_Return);

    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"通过"));
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), QStringLiteral(u"张伟"));
    QCOMPARE(window_->focusWidget(), input_);
    verifyReadable();
}

void CheckInWindowTest::scansBackToBackAreTakenInOrder()
{
    openDoor();
    // Three scans queued before the window handles any of them, as a
    // scanner's keys wait while a card is being drawn.
    for (const QString& each : {kZhang, kLi, kZhang}) {
        for (const QChar character : each)
            QCoreApplication::postEvent(input_, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(character)));
        QCoreApplication::postEvent(input_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier,
                                                          QStringLiteral("\r")));
    }
    QVERIFY(sounds_.played.empty());
    QCoreApplication::processEvents();

    QCOMPARE(sounds_.played, (std::vector<Sound>{Sound::Pass, Sound::Pass, Sound::Refusal}));
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"已签到"));
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), QStringLiteral(u"张伟"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("2"));
    verifyReadable();
}

void CheckInWindowTest::keysTwoMillisecondsApartAreAllTaken()
{
    openDoor();
    // The event loop runs between the keys, as it does between a scanner's.
    for (int i = 0; i < kRoomThree; ++i) {
        for (const QChar character : madeUpId(i))
            QTest::keyClick(input_, character.toLatin1(), Qt::NoModifier, 2);
        QTest::keyClick(input_, Qt::Key_Return, Qt::NoModifier, 2);
    }
    QCOMPARE(sounds_.played, std::vector<Sound>(kRoomThree, Sound::Pass));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QString::number(kRoomThree));
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), madeUpName(kRoomThree - 1));
}

// The line of each room's counts follows a pass a moment after its card
// (the card is not kept waiting for it), and an undo at once.
void CheckInWindowTest::eachRoomsCountFollowsThePass()
{
    openDoor();
    QLabel* rooms = label(QStringLiteral(u"计数_各考场"));
    QVERIFY(rooms->isVisible());
    QVERIFY2(rooms->text().contains(QStringLiteral(u"01 考场 0/2")), qPrintable(rooms->text()));
    scan(kZhang);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"通过"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    QTRY_VERIFY2(rooms->text().contains(QStringLiteral(u"01 考场 1/2")), qPrintable(rooms->text()));
    QCOMPARE(rooms->accessibleDescription(), rooms->text());

    scan(kLi);
    QTest::keyClick(input_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"已撤销"));
    QVERIFY2(rooms->text().contains(QStringLiteral(u"01 考场 1/2")), qPrintable(rooms->text()));
}

// A pass is counted on the screen at once, without waiting for the store;
// the store is read a moment later, and what another desk admitted into the
// same file meanwhile comes with it.
void CheckInWindowTest::anotherDesksPassIsReadAfterThisDoorsOwn()
{
    openDoor();
    DoorSettings otherDoor;
    otherDoor.door = QStringLiteral(u"2号门");
    CheckInProblem problem;
    const std::unique_ptr<CheckIn> other = CheckIn::open(kRegisterFile, otherDoor, clock_, {}, &problem);
    QVERIFY2(other, qPrintable(describe(problem)));
    QCOMPARE(other->scan(kLi).verdict, Verdict::Passed);
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("0"));
    scan(kZhang);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"通过"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    QTRY_COMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("2"));
    QTRY_VERIFY(label(QStringLiteral(u"计数_各考场"))->text().contains(QStringLiteral(u"01 考场 2/2")));
}

// Nine rooms' counts would wrap over several lines and push the card off a
// 1366 × 768 screen: the door of a whole venue shows its totals alone.
void CheckInWindowTest::aWholeVenueShowsItsTotalsAlone()
{
    QFile::remove(kRegisterFile);
    QVERIFY(QFile::copy(imported_.filePath(QStringLiteral(u"九个考场.edb")), kRegisterFile));
    openDoor();
    QCOMPARE(shown(QStringLiteral(u"计数_应到")), QStringLiteral("9"));
    scan(madeUpId(101));
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"通过"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    QVERIFY(label(QStringLiteral(u"计数_各考场"))->isHidden());
}

void CheckInWindowTest::undoVoidsTheLatestArrival()
{
    openDoor();
    scan(kLi);
    scan(kZhang);
    QTest::keyClick(input_, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"已撤销"));
    QCOMPARE(shown(QStringLiteral(u"卡片_说明")), QStringLiteral(u"已撤销 张伟 08:12:05 的签到"));
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), QStringLiteral(u"张伟"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    // The line edit's own undo would have brought the scan back.
    QVERIFY(input_->text().isEmpty());
    QCOMPARE(window_->focusWidget(), input_);

    // The button undoes the next one, and takes no focus.
    auto* button = window_->findChild<QPushButton*>(QStringLiteral(u"按钮_撤销"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(shown(QStringLiteral(u"卡片_说明")), QStringLiteral(u"已撤销 李娜 08:12:05 的签到"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("0"));
    QCOMPARE(window_->focusWidget(), input_);

    scan(kZhang);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"通过"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(shown(QStringLiteral(u"卡片_结论")) != QStringLiteral(u"已撤销"));
    QCOMPARE(shown(QStringLiteral(u"卡片_说明")), QStringLiteral(u"没有可撤销的签到"));
    QCOMPARE(sounds_.played, (std::vector<Sound>{Sound::Pass, Sound::Pass, Sound::Pass}));
    verifyReadable();
}

void CheckInWindowTest::nothingButTheInputTakesFocus()
{
    openDoor();
    QCOMPARE(window_->focusWidget(), input_);
    for (QWidget* widget : window_->findChildren<QWidget*>())
        if (widget != input_ && !widget->objectName().startsWith(QStringLiteral("qt_")))
            QVERIFY2(widget->focusPolicy() == Qt::NoFocus, qPrintable(widget->objectName()));
    QTest::keyClick(input_, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(window_->focusWidget(), input_);
    // A scan of separators alone is no scan: no card, no tone.
    QTest::keyClick(input_, Qt::Key_Return);
    QTest::keyClick(input_, Qt::Key_Return);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QString());
    QVERIFY(sounds_.played.empty());
    verifyReadable();
}

void CheckInWindowTest::withoutARegisterEveryScanIsRefused_data()
{
    QTest::addColumn<QByteArray>("registerBytes");  // none: no register at all
    QTest::addColumn<QString>("said");
    QTest::newRow("no register") << QByteArray() << QStringLiteral(u"例子.edb：找不到名册，或名册读不出来");
    QTest::newRow("not a register") << QByteArray("name,id\nzhang,1\n")
                                    << QStringLiteral(u"例子.edb：这个文件不是考生名册");
}

void CheckInWindowTest::withoutARegisterEveryScanIsRefused()
{
    QFETCH(QByteArray, registerBytes);
    QFETCH(QString, said);
    QVERIFY(QFile::remove(kRegisterFile));
    if (!registerBytes.isEmpty())
        writeFile(kRegisterFile, registerBytes);
    const QStringList before = folderSnapshot(folder_->path());
    openDoor();
    QCOMPARE(shown(QStringLiteral(u"卡片_说明")), said);
    scan(kZhang);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"不能签到"));
    QCOMPARE(shown(QStringLiteral(u"卡片_说明")), said);
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), QString());
    QCOMPARE(sounds_.played, std::vector<Sound>{Sound::Refusal});
    // Never a register made, never an arrivals file.
    QCOMPARE(folderSnapshot(folder_->path()), before);
    verifyReadable();
}

void CheckInWindowTest::arrivalsOfAnotherRegisterAreLeftAlone()
{
    openDoor();
    scan(kZhang);
    window_.reset();
    // Another register under the same name: the arrivals beside it are not its.
    QVERIFY(QFile::remove(kRegisterFile));
    QVERIFY(QFile::copy(imported_.filePath(QStringLiteral(u"两场.edb")), kRegisterFile));
    const QStringList before = folderSnapshot(folder_->path());
    sounds_.played.clear();
    openDoor();
    QVERIFY2(shown(QStringLiteral(u"卡片_说明")).contains(QStringLiteral(u"属于另一份名册")),
             qPrintable(shown(QStringLiteral(u"卡片_说明"))));
    scan(kZhao);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"不能签到"));
    QCOMPARE(sounds_.played, std::vector<Sound>{Sound::Refusal});
    window_.reset();
    QCOMPARE(folderSnapshot(folder_->path()), before);
}

void CheckInWindowTest::sittingIsChosenWithTheKeys()
{
    QVERIFY(QFile::remove(kRegisterFile));
    QVERIFY(QFile::copy(imported_.filePath(QStringLiteral(u"两场.edb")), kRegisterFile));
    openDoor();
    auto* sittings = window_->findChild<QListWidget*>(QStringLiteral(u"场次"));
    QVERIFY(sittings && sittings->isVisible());
    QCOMPARE(sittings->count(), 2);
    QCOMPARE(sittings->item(0)->text(), kMorning + QStringLiteral(u"（%1 人）").arg(3 + kRoomThree));
    QCOMPARE(sittings->item(1)->text(), kAfternoon + QStringLiteral(u"（1 人）"));
    QCOMPARE(window_->focusWidget(), sittings);
    // A scan before the choice is not taken, and chooses nothing.
    typeInto(window_->focusWidget(), kZhang);
    QCOMPARE(sittings->currentRow(), 0);
    QVERIFY(input_->text().isEmpty());

    QTest::keyClick(sittings, Qt::Key_Down);
    QTest::keyClick(sittings, Qt::Key_Return);
    QCOMPARE(window_->focusWidget(), input_);
    QCOMPARE(sittings->focusPolicy(), Qt::NoFocus);
    QCOMPARE(sittings->accessibleDescription(), sittings->item(1)->text());
    QCOMPARE(shown(QStringLiteral(u"计数_应到")), QStringLiteral("1"));
    QVERIFY(sounds_.played.empty());

    scan(kZhang);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"不是本场考试"));
    scan(kZhao);
    QCOMPARE(shown(QStringLiteral(u"卡片_结论")), QStringLiteral(u"通过"));
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), QStringLiteral(u"赵强"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    verifyReadable();
}

// Port 1 on this machine: nobody listens there, so the server is refused at
// once, as a server switched off is.
void CheckInWindowTest::serverOutOfReachPassesOffline()
{
    window_.reset();
    DoorSettings settings;
    settings.door = QStringLiteral(u"1号门");
    CheckInProblem problem;
    ServerProblem serverProblem;
    QStringList notices;
    std::unique_ptr<CheckIn> checkIn =
        openServerCheckIn(kRegisterFile, ServiceName{QStringLiteral("postgresql://door_a@127.0.0.1:1/venue")}, settings,
                          clock_, {}, [&notices](const QString& said) { notices << said; }, &problem, &serverProblem);
    QVERIFY2(checkIn, qPrintable(describe(problem)));
    window_ = std::make_unique<CheckInWindow>(std::move(checkIn), QString(), sounds_);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    input_ = window_->findChild<QLineEdit*>(QStringLiteral(u"扫描框"));
    QVERIFY(input_);
    QVERIFY(label(QStringLiteral(u"标题_离线"))->isVisible());
    QVERIFY(shown(QStringLiteral(u"标题_离线")).startsWith(QStringLiteral(u"离线")));

    scan(kZhang);
    QLabel* verdict = label(QStringLiteral(u"卡片_结论"));
    QCOMPARE(verdict->text(), QStringLiteral(u"通过（离线）"));
    // Amber: neither the pass's green nor the refusal's red.
    const QColor colour = verdict->palette().color(QPalette::Window);
    QVERIFY2(colour.red() > colour.green() && 2 * colour.green() > colour.red() && 2 * colour.blue() < colour.green(),
             qPrintable(colour.name()));
    QCOMPARE(shown(QStringLiteral(u"卡片_姓名")), QStringLiteral(u"张伟"));
    QCOMPARE(shown(QStringLiteral(u"计数_已到")), QStringLiteral("1"));
    QCOMPARE(sounds_.played, std::vector<Sound>{Sound::Pass});
    QVERIFY(label(QStringLiteral(u"标题_离线"))->isVisible());
}

void CheckInWindowTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");  // empty: accepted as below
    QTest::addColumn<QString>("registerPath");
    QTest::addColumn<QString>("door");
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QString>("sitting");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("server");  // empty: the arrivals file beside the register
    const QString host = QStringLiteral("door-pc");
    QTest::newRow("nothing given") << QStringList{} << QString() << QStringLiteral(u"例子.edb") << host
                                   << QStringList{} << QString() << false << QString();
    QTest::newRow("everything")
        << QStringList{QStringLiteral(u"上午.edb"), QStringLiteral("--door"), QStringLiteral(u"2号门"),
                       QStringLiteral("--room=1, 05"), QStringLiteral("--exam-time"), kMorning,
                       QStringLiteral("--cutoff"), QStringLiteral("08:45"), QStringLiteral("--quiet")}
        << QString() << QStringLiteral(u"上午.edb") << QStringLiteral(u"2号门")
        << QStringList{QStringLiteral("1"), QStringLiteral("05")} << kMorning << true << QString();
    QTest::newRow("a cut-off that is no time") << QStringList{QStringLiteral("--cutoff"), QStringLiteral("8.45")}
                                               << QStringLiteral(u"--cutoff 应为 HH:MM，例如 --cutoff 08:45") << QString()
                                               << QString() << QStringList{} << QString() << false << QString();
    QTest::newRow("a value missing") << QStringList{QStringLiteral("--door")} << QStringLiteral(u"--door 后面缺少值")
                                     << QString() << QString() << QStringList{} << QString() << false << QString();
    QTest::newRow("no room in --room") << QStringList{QStringLiteral("--room"), QStringLiteral(",")}
                                       << QStringLiteral(u"--room 需要考场号，例如 --room 05") << QString() << QString()
                                       << QStringList{} << QString() << false << QString();
    QTest::newRow("an unknown option") << QStringList{QStringLiteral("--rooms"), QStringLiteral("05")}
                                       << QStringLiteral(u"不认识的选项 --rooms") << QString() << QString()
                                       << QStringList{} << QString() << false << QString();
    QTest::newRow("two registers") << QStringList{QStringLiteral("a.edb"), QStringLiteral("b.edb")}
                                   << QStringLiteral(u"只能给一个名册，多出了 b.edb") << QString() << QString()
                                   << QStringList{} << QString() << false << QString();
    const QString venue = QStringLiteral("postgresql://door_a@127.0.0.1:5999/venue");
    QTest::newRow("a server") << QStringList{QStringLiteral("--server"), venue} << QString()
                              << QStringLiteral(u"例子.edb") << host << QStringList{} << QString() << false << venue;
    QTest::newRow("a server carrying a password")
        << QStringList{QStringLiteral("--server=postgresql://door_a:secret@127.0.0.1:5999/venue")}
        << QStringLiteral(u"--server 的地址含有密码；命令行上的密码别的用户用 ps 就能看到，所以不用它。"
                          u"请去掉密码，把它写进 ~/.pgpass（权限 0600）或 PGPASSFILE 指定的文件")
        << QString() << QString() << QStringList{} << QString() << false << QString();
    QTest::newRow("an empty server") << QStringList{QStringLiteral("--server=")}
                                     << QStringLiteral(u"--server 需要一个服务名或 postgresql:// 地址") << QString()
                                     << QString() << QStringList{} << QString() << false << QString();
    QTest::newRow("a server for the overview")
        << QStringList{QStringLiteral("--overview"), QStringLiteral("--server"), venue} << QString()
        << QStringLiteral(u"例子.edb") << host << QStringList{} << QString() << false << venue;
}

void CheckInWindowTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QString said;
    const std::optional<DoorOptions> options = parseDoorOptions(arguments, QStringLiteral("door-pc"), &said);
    QCOMPARE(said, error);
    QCOMPARE(options.has_value(), error.isEmpty());
    if (!options)
        return;
    QTEST(options->registerPath, "registerPath");
    QTEST(options->settings.door, "door");
    QTEST(options->settings.rooms, "rooms");
    QTEST(options->settings.sitting, "sitting");
    QTEST(options->quiet, "quiet");
    QTEST(options->server ? options->server->text : QString(), "server");
}

QTEST_MAIN(CheckInWindowTest)
#include "test_checkin_window.moc"
