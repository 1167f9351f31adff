#include "checkin/CheckInWindow.h"

#include "checkin/ReadText.h"
#include "checkin/ScanInput.h"
#include "platform/TextCodec.h"

#include <QBuffer>
#include <QGridLayout>
#include <QImageReader>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Sizes for a 13" laptop at 1366 × 768 read from an arm's length away.
constexpr int kVerdictPixels = 72;
constexpr int kNamePixels = 48;
constexpr int kFieldPixels = 34;
constexpr int kNotePixels = 30;
// The most rooms whose counts fit the header's line at 1366 × 768. A door of
// a whole venue (dozens of rooms) shows the totals alone: a longer line would
// wrap and push the card off the screen; the chief's overview has every room.
constexpr qsizetype kMostRoomsListed = 8;
constexpr int kCountPixels = 40;
constexpr QSize kPhotoBox(300, 400);  // 3:4, as the photos are taken
// Other doors admit into the same file: the counts are read again now and
// then, besides after this door's own passes and undos. A server tells of
// every door's change instead, and the counts follow a moment later, which
// gathers a burst of changes into one reading; on a busy morning, when every
// door hears of every door's arrivals, each door reads its counts every
// couple of seconds at most, so two hundred doors do not keep the server
// counting.
constexpr int kCountsRefreshMs = 15000;
constexpr int kCountsAfterChangeMs = 300;
constexpr int kCountsAtMostEveryMs = 2000;
// How long after a pass's card the line of each room's counts follows.
constexpr int kPerRoomLaterMs = 50;

const QColor kPassColour(0x1b, 0x7f, 0x2a);
const QColor kRefusalColour(0xc6, 0x28, 0x28);
const QColor kUndoneColour(0xb2, 0x5e, 0x00);
// A pass the server has not seen yet: let in, but not green, so the staff
// notice the door is on its own and another door may not know of it.
const QColor kOfflinePassColour(0x9a, 0x72, 0x00);
const QColor kNeutralColour(0x60, 0x60, 0x60);

constexpr int kExamTimeRole = Qt::UserRole;

void setPixels(QWidget& widget, int pixels, bool bold = false)
{
    QFont font = widget.font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget.setFont(font);
}

QLabel* readLabel(const QString& name, int pixels, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(parent);
    nameForReader(*label, name);
    setPixels(*label, pixels, bold);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A caption beside a value: named as the value it tells of.
QLabel* caption(const QString& field, int pixels, QWidget* parent)
{
    QLabel* label = readLabel(QStringLiteral(u"标签_") + field, pixels, parent);
    showText(*label, field);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

CheckInWindow::CheckInWindow(std::unique_ptr<CheckIn> checkIn, const QString& problem, DoorSounds& sounds,
                             QWidget* parent)
    : QWidget(parent), checkIn_(std::move(checkIn)), sounds_(sounds)
{
    setObjectName(QStringLiteral(u"考场签到"));
    setWindowTitle(checkIn_ ? QStringLiteral(u"考场签到 — %1").arg(checkIn_->settings().door)
                            : QStringLiteral(u"考场签到"));
    resize(1366, 768);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(buildHeader());
    // Each room's counts on a line of their own: a door without --room has
    // every room of the venue.
    perRoom_ = readLabel(QStringLiteral(u"计数_各考场"), kNotePixels - 6, this);
    perRoom_->setWordWrap(true);
    perRoom_->hide();
    layout->addWidget(perRoom_);

    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(caption(QStringLiteral(u"扫描"), kFieldPixels, this));
    input_ = new ScanInput(this);
    input_->setObjectName(QStringLiteral(u"扫描框"));
    input_->setAccessibleName(QStringLiteral(u"扫描框"));
    setPixels(*input_, kFieldPixels);
    // An input method would take a scanner's keys for pinyin, and the
    // context menu's undo would bring a scan back on screen.
    input_->setAttribute(Qt::WA_InputMethodEnabled, false);
    input_->setContextMenuPolicy(Qt::NoContextMenu);
    input_->setPlaceholderText(QStringLiteral(u"刷身份证或扫描准考证条码"));
    scanRow->addWidget(input_, 1);
    undo_ = new QPushButton(QStringLiteral(u"撤销 (Ctrl+Z)"), this);
    nameForReader(*undo_, QStringLiteral(u"按钮_撤销"));
    undo_->setAccessibleDescription(undo_->text());
    setPixels(*undo_, kNotePixels);
    scanRow->addWidget(undo_);
    layout->addLayout(scanRow);

    buildCard();
    layout->addStretch(1);

    connect(input_, &QLineEdit::returnPressed, this, &CheckInWindow::takeScan);
    connect(undo_, &QPushButton::clicked, this, &CheckInWindow::undo);
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    connect(undoKey, &QShortcut::activated, this, &CheckInWindow::undo);

    if (!checkIn_) {
        showVerdict(QStringLiteral(u"不能签到"), Tone::Refusal);
        showText(*note_, problem);
        undo_->setEnabled(false);
        input_->setFocus();
        return;
    }
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, [this] {
        if (!changes_)
            showCounts();
    });
    countsLater_ = new QTimer(this);
    countsLater_->setSingleShot(true);
    connect(countsLater_, &QTimer::timeout, this, [this] { showCounts(); });
    perRoomLater_ = new QTimer(this);
    perRoomLater_->setSingleShot(true);
    perRoomLater_->setInterval(kPerRoomLaterMs);
    connect(perRoomLater_, &QTimer::timeout, this, [this] { showText(*perRoom_, perRoomText_); });
    refresh->start(kCountsRefreshMs);
    showOffline();

    const auto& sittings = checkIn_->sittings();
    if (checkIn_->settings().sitting.isEmpty() && sittings.size() > 1) {
        offerSittings();
        return;
    }
    if (checkIn_->settings().sitting.isEmpty() && sittings.size() == 1)
        checkIn_->chooseSitting(textcodec::fromText(sittings.front().examTime));
    startScanning();
}

void CheckInWindow::showOffline()
{
    const bool offline = checkIn_ && checkIn_->offline();
    showText(*offline_, offline ? QStringLiteral(u"离线：签到先记在本机，服务器恢复后补送") : QString());
    offline_->setVisible(offline);
    followChanges();
}

void CheckInWindow::followChanges()
{
    const int socket = checkIn_ ? checkIn_->changeSocket() : -1;
    if (changes_ && changes_->socket() == socket)
        return;
    if (changes_) {
        // It may be the notifier whose signal is being handled now.
        changes_->setEnabled(false);
        changes_->deleteLater();
        changes_ = nullptr;
    }
    if (socket < 0)
        return;
    changes_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(changes_, &QSocketNotifier::activated, this, &CheckInWindow::changesHeard);
}

void CheckInWindow::changesHeard()
{
    if (checkIn_->takeChanges() > 0)
        readCountsSoon();
    // A server that closed the connection is heard here too.
    showOffline();
}

CheckInWindow::~CheckInWindow() = default;

QWidget* CheckInWindow::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);

    QLabel* title = readLabel(QStringLiteral(u"标题"), kFieldPixels, header, true);
    showText(*title, checkIn_ ? QStringLiteral(u"考场签到 · %1").arg(checkIn_->settings().door)
                              : QStringLiteral(u"考场签到"));
    auto* titles = new QVBoxLayout;
    titles->addWidget(title);
    sitting_ = readLabel(QStringLiteral(u"标题_场次"), kNotePixels - 6, header);
    titles->addWidget(sitting_);
    titles->addStretch(1);
    row->addLayout(titles);

    sittings_ = new QListWidget(header);
    sittings_->setObjectName(QStringLiteral(u"场次"));
    sittings_->setAccessibleName(QStringLiteral(u"场次"));
    sittings_->setFocusPolicy(Qt::NoFocus);
    setPixels(*sittings_, kNotePixels - 6);
    sittings_->installEventFilter(this);
    sittings_->hide();
    row->addWidget(sittings_, 1);
    row->addStretch(0);

    auto* counts = new QGridLayout;
    counts->addWidget(caption(QStringLiteral(u"已到"), kNotePixels, header), 0, 0, Qt::AlignRight | Qt::AlignBaseline);
    arrived_ = readLabel(QStringLiteral(u"计数_已到"), kCountPixels, header, true);
    counts->addWidget(arrived_, 0, 1, Qt::AlignBaseline);
    counts->addWidget(caption(QStringLiteral(u"应到"), kNotePixels, header), 0, 2, Qt::AlignRight | Qt::AlignBaseline);
    expected_ = readLabel(QStringLiteral(u"计数_应到"), kCountPixels, header, true);
    counts->addWidget(expected_, 0, 3, Qt::AlignBaseline);
    // Under the counts, which it qualifies, and in the height the titles
    // take already: the card below must not move down when it shows.
    offline_ = readLabel(QStringLiteral(u"标题_离线"), kNotePixels - 6, header, true);
    offline_->setAlignment(Qt::AlignRight);
    QPalette amber = offline_->palette();
    amber.setColor(QPalette::WindowText, kOfflinePassColour);
    offline_->setPalette(amber);
    offline_->hide();
    auto* countsRow = new QHBoxLayout;
    countsRow->addStretch(1);
    countsRow->addLayout(counts);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addLayout(countsRow);
    right->addWidget(offline_, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
    return header;
}

void CheckInWindow::buildCard()
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    verdict_ = readLabel(QStringLiteral(u"卡片_结论"), kVerdictPixels, this, true);
    verdict_->setAlignment(Qt::AlignCenter);
    verdict_->setAutoFillBackground(true);
    verdict_->setMinimumHeight(kVerdictPixels + 36);
    layout->addWidget(verdict_);

    auto* body = new QHBoxLayout;
    body->setSpacing(24);
    photo_ = readLabel(QStringLiteral(u"卡片_照片"), kFieldPixels, this);
    photo_->setFixedSize(kPhotoBox);
    photo_->setAlignment(Qt::AlignCenter);
    photo_->setFrameShape(QFrame::Box);
    body->addWidget(photo_, 0, Qt::AlignTop);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(20);
    fields->setVerticalSpacing(10);
    name_ = readLabel(QStringLiteral(u"卡片_姓名"), kNamePixels, this, true);
    name_->setWordWrap(true);  // a long name shown whole, over two lines
    fields->addWidget(name_, 0, 0, 1, 2);
    const auto field = [&](int row, const QString& what, QLabel** value) {
        fields->addWidget(caption(what, kFieldPixels, this), row, 0);
        *value = readLabel(QStringLiteral(u"卡片_") + what, kFieldPixels, this, what != QStringLiteral(u"身份证号"));
        fields->addWidget(*value, row, 1);
    };
    field(1, QStringLiteral(u"考场"), &room_);
    field(2, QStringLiteral(u"座位"), &seat_);
    field(3, QStringLiteral(u"准考证号"), &admissionNumber_);
    field(4, QStringLiteral(u"身份证号"), &idNumber_);
    // The note beside the candidate, where the eye already is: when and
    // where they arrived, which room to go to.
    note_ = readLabel(QStringLiteral(u"卡片_说明"), kFieldPixels, this, true);
    note_->setWordWrap(true);
    fields->addWidget(note_, 5, 0, 1, 2);
    fields->setColumnStretch(1, 1);
    fields->setRowStretch(6, 1);
    body->addLayout(fields, 1);
    layout->addLayout(body);
    showVerdict(QString(), Tone::Neutral);
    showCandidate(nullptr);
}

void CheckInWindow::offerSittings()
{
    QStringList shown;
    for (const SittingCount& sitting : checkIn_->sittings()) {
        const QString examTime = textcodec::fromText(sitting.examTime);
        const QString text = QStringLiteral(u"%1（%2 人）")
                                 .arg(examTime.isEmpty() ? QStringLiteral(u"（无考试时间）") : examTime)
                                 .arg(sitting.candidates);
        auto* item = new QListWidgetItem(text, sittings_);
        item->setData(kExamTimeRole, examTime);
        shown << text;
    }
    sittings_->setAccessibleDescription(shown.join(u'\n'));
    sittings_->setCurrentRow(0);
    sittings_->setMaximumHeight(sittings_->sizeHintForRow(0) * std::min(sittings_->count(), 3) +
                                2 * sittings_->frameWidth());
    sittings_->setFocusPolicy(Qt::StrongFocus);
    sittings_->show();
    connect(sittings_, &QListWidget::itemActivated, this, &CheckInWindow::chooseSitting);
    // Nothing scanned before the sitting is chosen is taken.
    input_->setEnabled(false);
    undo_->setEnabled(false);
    showText(*note_, QStringLiteral(u"请先选择场次：用 ↑ ↓ 选，按回车确定"));
    showCounts();
    sittings_->setFocus();
}

void CheckInWindow::chooseSitting()
{
    QListWidgetItem* chosen = sittings_->currentItem();
    if (!chosen || !sittings_->isEnabled())
        return;
    checkIn_->chooseSitting(chosen->data(kExamTimeRole).toString());
    sittings_->setAccessibleDescription(chosen->text());
    sittings_->setFocusPolicy(Qt::NoFocus);
    sittings_->setEnabled(false);
    input_->setEnabled(true);
    undo_->setEnabled(true);
    startScanning();
}

void CheckInWindow::startScanning()
{
    QString note = QStringLiteral(u"请刷身份证或扫描准考证条码");
    const QString& sitting = checkIn_->settings().sitting;
    showText(*sitting_, sitting.isEmpty() ? QStringLiteral(u"各考生按自己的考试时间")
                                          : QStringLiteral(u"场次：%1").arg(sitting));
    if (!sitting.isEmpty()) {
        QStringList times;
        for (const SittingCount& each : checkIn_->sittings())
            times << textcodec::fromText(each.examTime);
        if (!times.contains(sitting))
            note = QStringLiteral(u"名册中没有考试时间为“%1”的考生，每次扫描都会是“不是本场考试”；名册的考试时间：%2")
                       .arg(sitting, times.join(QStringLiteral(u"、")));
    }
    showText(*note_, note);
    showCounts();
    input_->setFocus();
}

bool CheckInWindow::focusNextPrevChild(bool) { return false; }

bool CheckInWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The list of sittings answers only to Up/Down and Enter: a scan typed
    // at it by mistake neither searches it nor chooses for the invigilator
    // before the Enter.
    if (watched == sittings_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return false;
        default:
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CheckInWindow::takeScan()
{
    // The whole ID leaves the screen, and the screen reader's text, before
    // anything else happens.
    const QString scanned = input_->text();
    input_->clear();
    if (!checkIn_) {
        if (scanned.trimmed().isEmpty())
            return;
        showVerdict(QStringLiteral(u"不能签到"), Tone::Refusal);
        sounds_.play(DoorSounds::Sound::Refusal);
        return;
    }
    const ScanOutcome outcome = checkIn_->scan(scanned);
    if (outcome.ignored)
        return;
    showOutcome(outcome);
}

void CheckInWindow::showOutcome(const ScanOutcome& outcome)
{
    const bool passed = outcome.verdict == Verdict::Passed;
    if (passed && outcome.offline)
        showVerdict(QStringLiteral(u"通过（离线）"), Tone::OfflinePass);
    else
        showVerdict(verdictText(outcome.verdict), passed ? Tone::Pass : Tone::Refusal);
    showOffline();
    showCandidate(outcome.candidate ? &*outcome.candidate : nullptr);
    QString note = outcome.note;
    if (!outcome.kept() && outcome.verdict != Verdict::NotSaved)
        note += QStringLiteral(u"（这次扫描没能记下：%1）").arg(outcome.saveError);
    showText(*note_, note);
    sounds_.play(passed ? DoorSounds::Sound::Pass : DoorSounds::Sound::Refusal);
    // Word of other doors that came while the scan talked to the server was
    // read with its answer, and the socket has nothing more to say of it.
    changesHeard();
    if (passed && outcome.candidate)
        countPass(outcome.candidate->room);
}

// The pass is counted on the screen at once and read from the store a
// moment later, with every other change meanwhile: two hundred doors that
// each asked the server for every room's count at every pass would keep it
// from admitting anyone.
void CheckInWindow::countPass(const QString& room)
{
    if (rooms_) {
        for (RoomCount& each : *rooms_)
            if (each.room == room)
                ++each.arrived;
        // A door of the whole venue has a hundred rooms on that line: laying
        // it out again takes longer than the whole card, which would wait for it.
        showRooms(false);
    }
    readCountsSoon();
}

void CheckInWindow::readCountsSoon()
{
    if (countsLater_->isActive())
        return;
    const qint64 since = countsRead_.isValid() ? countsRead_.elapsed() : kCountsAtMostEveryMs;
    countsLater_->start(static_cast<int>(std::max<qint64>(kCountsAfterChangeMs, kCountsAtMostEveryMs - since)));
}

void CheckInWindow::undo()
{
    if (!checkIn_ || !input_->isEnabled())
        return;
    const UndoOutcome outcome = checkIn_->undo();
    switch (outcome.kind) {
    case UndoOutcome::Kind::Undone:
        showVerdict(verdictText(Verdict::Undone), Tone::Undone);
        showCandidate(outcome.candidate ? &*outcome.candidate : nullptr);
        break;
    case UndoOutcome::Kind::NothingToUndo:
        showVerdict(QStringLiteral(u"无可撤销"), Tone::Neutral);
        showCandidate(nullptr);
        break;
    case UndoOutcome::Kind::Failed:
        showVerdict(QStringLiteral(u"撤销失败"), Tone::Refusal);
        showCandidate(nullptr);
        break;
    }
    showText(*note_, outcome.note);
    showCounts();
    // The void's own word, and any other that came with its answer: a word
    // taken schedules a reading, which is what has the door listen again.
    changesHeard();
    input_->setFocus();
}

void CheckInWindow::showVerdict(const QString& text, Tone tone)
{
    showText(*verdict_, text);
    QColor colour = kNeutralColour;
    switch (tone) {
    case Tone::Pass:
        colour = kPassColour;
        break;
    case Tone::Refusal:
        colour = kRefusalColour;
        break;
    case Tone::Undone:
        colour = kUndoneColour;
        break;
    case Tone::OfflinePass:
        colour = kOfflinePassColour;
        break;
    case Tone::Neutral:
        break;
    }
    QPalette palette = verdict_->palette();
    palette.setColor(QPalette::Window, text.isEmpty() ? palette.color(QPalette::Base) : colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    verdict_->setPalette(palette);
}

void CheckInWindow::showCandidate(const CandidateCard* card)
{
    showText(*name_, card ? card->name : QString());
    showText(*room_, card ? card->room : QString());
    showText(*seat_, card ? card->seat : QString());
    showText(*admissionNumber_, card ? card->admissionNumber : QString());
    showText(*idNumber_, card ? card->maskedIdNumber : QString());
    showPhoto(card);
}

void CheckInWindow::showPhoto(const CandidateCard* card)
{
    // Cleared first: setText() of the text a label already has leaves its
    // picture, and the last candidate's face must never stay on another card.
    photo_->clear();
    const std::optional<StoredPhoto> stored = card ? checkIn_->photoOf(*card) : std::nullopt;
    if (stored && stored->width > 0 && stored->height > 0) {
        // A photo larger than the box is decoded at the box's size: a JPEG
        // reader scales as it decodes, far faster than decoding the print's
        // pixels and scaling after. One that fits is shown as stored: made
        // larger, it would be decoded whole and then scaled, three times
        // the work of the decode alone, for no more detail.
        QBuffer bytes;
        bytes.setData(stored->jpeg);
        QImageReader reader(&bytes, "JPEG");
        const QSize room = kPhotoBox - QSize(4, 4);
        const QSize size(stored->width, stored->height);
        if (size.width() > room.width() || size.height() > room.height())
            reader.setScaledSize(size.scaled(room, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (!image.isNull()) {
            photo_->setPixmap(QPixmap::fromImage(image));
            photo_->setAccessibleDescription(QStringLiteral(u"照片"));
            return;
        }
    }
    showText(*photo_, card ? QStringLiteral(u"无照片") : QString());
}

void CheckInWindow::showCounts(bool roomsNow)
{
    if (!checkIn_)
        return;
    rooms_ = checkIn_->counts();
    countsRead_.start();
    showRooms(roomsNow);
}

void CheckInWindow::showRooms(bool roomsNow)
{
    if (!rooms_) {
        perRoomLater_->stop();
        showText(*arrived_, QStringLiteral(u"—"));
        showText(*expected_, QStringLiteral(u"—"));
        showText(*perRoom_, QStringLiteral(u"签到记录读不出来"));
        perRoom_->show();
        showOffline();
        return;
    }
    long long arrived = 0, expected = 0;
    QStringList perRoom;
    for (const RoomCount& room : *rooms_) {
        arrived += room.arrived;
        expected += room.expected;
        perRoom << QStringLiteral(u"%1 考场 %2/%3").arg(room.room).arg(room.arrived).arg(room.expected);
    }
    showText(*arrived_, QString::number(arrived));
    showText(*expected_, QString::number(expected));
    const bool listed = perRoom.size() > 1 && perRoom.size() <= kMostRoomsListed;
    perRoomText_ = listed ? perRoom.join(QStringLiteral(u"　　")) : QString();
    if (roomsNow || perRoom_->isHidden() == listed) {
        perRoomLater_->stop();
        showText(*perRoom_, perRoomText_);
    } else if (!perRoomLater_->isActive()) {
        perRoomLater_->start();
    }
    perRoom_->setVisible(listed);
    showOffline();
}
