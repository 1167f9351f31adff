/*
 * Shows the chief how the morning stands: counts by room, the doors, double check-ins and arrivals
 * per minute, with a button that saves the absentees as a PDF. Each change the source reports
 * leads to refresh(), which reads one snapshot and hands its parts to the show methods; a timer
 * judges the doors again in between. Reads through the source's arrivals are followed by
 * readDone() and a second look at readable(), because the server may be lost midway. When it is,
 * the tables keep their last figures and the status line is marked with their time.
 */
#include "checkin/OverviewWindow.h"

#include "checkin/ArrivalsChart.h"
#include "checkin/ReadText.h"
#include "platform/TextCodec.h"
#include "printing/PdfDelivery.h"
#include "venue/AbsentPdf.h"
#include "venue/MaskedId.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kAllHere(0xc8, 0xe6, 0xc9);  // the door's pass green, pale behind text
const QColor kOnline(0x1b, 0x7f, 0x2a);
const QColor kOffline(0xc6, 0x28, 0x28);
// The figures shown are not this moment's: the door's offline amber, pale.
const QString kUnreadStyle = QStringLiteral("QLabel { background-color: #fff1c2; color: #4a3700; padding: 4px; }");
// Put behind the headings, and used as the accessible description of tables that are empty for
// lack of rights, not for lack of data.
const QString kCannotSee = QStringLiteral(u"（这个登录名看不到：需要 admission_admin 的权限）");

// Named for the screen reader as the door's widgets are; these take the
// keyboard focus, so that the chief can go through a table by the keys.
template <typename Widget>
Widget* named(Widget* widget, const QString& name)
{
    widget->setObjectName(name);
    widget->setAccessibleName(name);
    return widget;
}

// The headers fix the number of columns. fill() looks up a header for every cell, so no row may be
// wider than this list.
QTableWidget* table(const QString& name, const QStringList& headers, QWidget* parent)
{
    auto* made = named(new QTableWidget(0, static_cast<int>(headers.size()), parent), name);
    made->setHorizontalHeaderLabels(headers);
    made->setEditTriggers(QAbstractItemView::NoEditTriggers);
    made->setSelectionBehavior(QAbstractItemView::SelectRows);
    made->verticalHeader()->hide();
    made->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return made;
}

// A table's rows in words, one row a line, in step with what it shows: a
// screen reader can also walk the cells.
void fill(QTableWidget& table, const std::vector<QStringList>& rows, const std::vector<QColor>& backgrounds = {})
{
    // Surplus rows go away here; in those that remain, setItem() replaces and deletes the old
    // items. Colours set on items are therefore lost at each fill.
    table.setRowCount(static_cast<int>(rows.size()));
    QStringList lines;
    for (size_t r = 0; r < rows.size(); ++r) {
        QStringList line;
        for (int c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            // `backgrounds` may be shorter than `rows` or hold invalid colours; such rows keep the
            // table's own background.
            if (r < backgrounds.size() && backgrounds[r].isValid())
                item->setBackground(backgrounds[r]);
            table.setItem(static_cast<int>(r), c, item);
            // Each value is preceded by its column's header, so a room reads "考场 05，应到 30，实到 28，缺考
            // 2".
            line << QStringLiteral(u"%1 %2").arg(table.horizontalHeaderItem(c)->text(), rows[r][c]);
        }
        lines << line.join(QStringLiteral(u"，"));
    }
    table.setAccessibleDescription(rows.empty() ? QStringLiteral(u"（无）") : lines.join(u'\n'));
}

QLabel* heading(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = named(new QLabel(parent), name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    showText(*label, text);
    return label;
}

// A cancelled dialog gives an empty path, which printAbsent() takes as a wish not to print.
QString defaultPdfPath(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral(u"缺考名单存为 PDF"), QStringLiteral(u"缺考名单.pdf"),
                                        QStringLiteral(u"PDF 文件 (*.pdf)"));
}

}  // namespace

// Without an `askPdfPath` the file dialog asks for the path. The widgets are all made before the
// first refresh(), which writes into nearly every one of them.
OverviewWindow::OverviewWindow(std::unique_ptr<OverviewSource> source, const QString& sitting, const Clock& clock,
                               AskPdfPath askPdfPath, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), sitting_(sitting), clock_(clock),
      askPdfPath_(askPdfPath ? std::move(askPdfPath) : AskPdfPath(defaultPdfPath))
{
    setObjectName(QStringLiteral(u"签到总览"));
    setWindowTitle(source_->server().isEmpty()
                       ? QStringLiteral(u"签到总览 — %1").arg(source_->checkInRegister().path())
                       : QStringLiteral(u"签到总览 — %1 · %2").arg(source_->checkInRegister().path(), source_->server()));
    resize(1366, 768);

    auto* layout = new QVBoxLayout(this);
    status_ = named(new QLabel(this), QStringLiteral(u"总览_说明"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto* grid = new QGridLayout;
    rooms_ = table(QStringLiteral(u"总览_考场"),
                   {QStringLiteral(u"考场"), QStringLiteral(u"应到"), QStringLiteral(u"实到"), QStringLiteral(u"缺考")},
                   this);
    doorTable_ = table(QStringLiteral(u"总览_门"),
                       {QStringLiteral(u"门"), QStringLiteral(u"状态"), QStringLiteral(u"最后扫描")}, this);
    conflicts_ = table(QStringLiteral(u"总览_冲突"),
                       {QStringLiteral(u"考生"), QStringLiteral(u"考场"), QStringLiteral(u"先签到"),
                        QStringLiteral(u"时间"), QStringLiteral(u"又签到"), QStringLiteral(u"时间")},
                       this);
    // The masked ID number whole, however narrow the window: the chief reads
    // it out to the office.
    conflicts_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    // Measured in the table's own font with 16 pixels to spare, as the other columns stretch and
    // would squeeze this one.
    conflicts_->horizontalHeader()->resizeSection(
        0, conflicts_->fontMetrics().horizontalAdvance(QStringLiteral("110105********0000")) + 16);
    grid->addWidget(heading(QStringLiteral(u"标签_总览_考场"), QStringLiteral(u"各考场"), this), 0, 0);
    // Spans three grid rows, so the rooms stand as tall as the doors, the conflicts' heading and
    // the conflicts together.
    grid->addWidget(rooms_, 1, 0, 3, 1);
    doorsHeading_ = heading(QStringLiteral(u"标签_总览_门"), QStringLiteral(u"各门"), this);
    grid->addWidget(doorsHeading_, 0, 1);
    grid->addWidget(doorTable_, 1, 1);
    conflictsHeading_ = heading(QStringLiteral(u"标签_总览_冲突"), QStringLiteral(u"冲突（一人两次签到）"), this);
    grid->addWidget(conflictsHeading_, 2, 1);
    grid->addWidget(conflicts_, 3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Spare height is shared three parts to the tables and two to the chart.
    layout->addLayout(grid, 3);

    chartHeading_ = heading(QStringLiteral(u"标签_总览_图"), QStringLiteral(u"每分钟签到人数"), this);
    layout->addWidget(chartHeading_);
    chart_ = named(new ArrivalsChart(this), QStringLiteral(u"总览_图"));
    layout->addWidget(chart_, 2);

    print_ = named(new QPushButton(QStringLiteral(u"打印缺考名单…"), this), QStringLiteral(u"按钮_打印缺考"));
    print_->setAccessibleDescription(print_->text());
    printed_ = named(new QLabel(this), QStringLiteral(u"总览_打印结果"));
    auto* printRow = new QHBoxLayout;
    printRow->addWidget(printed_, 1);
    printRow->addWidget(print_);
    layout->addLayout(printRow);
    connect(print_, &QPushButton::clicked, this, &OverviewWindow::printAbsent);

    connect(source_.get(), &OverviewSource::changed, this, &OverviewWindow::refresh);
    // A door that stops scanning causes no change in the arrivals, so changed() alone would leave
    // it online; time has to be looked at separately.
    auto* judge = new QTimer(this);
    connect(judge, &QTimer::timeout, this, &OverviewWindow::judgeDoors);
    judge->start(kDoorsJudgedMs);
    // The source reports only changes, so what is already there has to be read once now.
    refresh();
}

OverviewWindow::~OverviewWindow() = default;

void OverviewWindow::say(const QString& text) { showText(*status_, text); }

// Only when it changes: a style sheet set again is the label's style worked
// out again, at every burst of arrivals.
void OverviewWindow::markUnread(bool unread)
{
    if (unread == unread_)
        return;
    unread_ = unread;
    status_->setStyleSheet(unread ? kUnreadStyle : QString());
}

// An empty sitting_ stands for all sittings. Both the fresh and the unread status text begin with
// these words.
QString OverviewWindow::whatIsShown() const
{
    const QString registerPath = source_->checkInRegister().path();
    const QString sitting = sitting_.isEmpty() ? QStringLiteral(u"全部") : sitting_;
    if (source_->server().isEmpty())
        return QStringLiteral(u"名册 %1 · 考试时间 %2").arg(registerPath, sitting);
    return QStringLiteral(u"名册 %1 · 签到服务器 %2 · 考试时间 %3").arg(registerPath, source_->server(), sitting);
}

// Leaves the tables alone. lastRead_ is invalid until a first snapshot has been shown, and then
// there are no figures whose time could be given.
void OverviewWindow::sayUnread()
{
    QString text = whatIsShown() + u'\n' + source_->problem();
    if (lastRead_.isValid())
        text += QStringLiteral(u"\n下面各表是 %1 时的数字，此后没有更新").arg(lastRead_.toString(QStringLiteral("HH:mm:ss")));
    else
        text += QStringLiteral(u"\n还没有读到签到记录");
    markUnread(true);
    say(text);
}

void OverviewWindow::refresh()
{
    if (!source_->readable()) {
        sayUnread();
        return;
    }
    QString error;
    ArrivalsStore* arrivals = source_->arrivals();
    // The same value steers the read and showSight(), so the headings agree with what was asked
    // for.
    const overview::Sight sight = source_->sight();
    const std::optional<overview::Snapshot> snapshot =
        overview::readSnapshot(source_->checkInRegister(), arrivals, sitting_, clock_, &error, sight);
    source_->readDone();
    // Lost during the read: what came before the loss may be half of it.
    if (!source_->readable()) {
        sayUnread();
        return;
    }
    markUnread(false);
    // Returns before lastRead_ is set, so that time keeps naming the last read that reached the
    // tables.
    if (!snapshot) {
        say(QStringLiteral(u"%1：%2").arg(source_->checkInRegister().path(), error));
        return;
    }
    lastRead_ = overview::now(clock_);
    // Comes before the tables, since showDoors() and showConflicts() look at the sight_ it stores.
    // Likewise doors_ and doorsByConnection_ have to be set before showDoors() runs.
    showSight(sight);
    showRooms(snapshot->sittings);
    doors_ = snapshot->doors;
    doorsByConnection_ = snapshot->doorsByConnection;
    showDoors();
    showConflicts(snapshot->conflicts);
    chart_->setCounts(snapshot->perMinute);
    QString text = QStringLiteral(u"%1 · 更新于 %2").arg(whatIsShown(), lastRead_.toString(QStringLiteral("HH:mm:ss")));
    if (snapshot->sittings.empty())
        text += QStringLiteral(u"\n名册中没有这一场的考生");
    // Arrivals may be null for two reasons, and the problem is asked first: only when there is
    // none does null mean that no door has scanned yet.
    if (!source_->problem().isEmpty())
        text += QStringLiteral(u"\n签到记录不能用：%1").arg(source_->problem());
    else if (!arrivals)
        text += QStringLiteral(u"\n还没有签到记录：哪个门都还没有扫描");
    if (sight == overview::Sight::ArrivalsOnly)
        text += QStringLiteral(u"\n这个登录名只有门的权限（admission_door）：各考场的人数照常更新；"
                               u"各门、冲突和每分钟签到人数要用有 admission_admin 权限的登录名才能看到");
    say(text);
}

// A door's login is shown what it may read, and told in place of the rest.
void OverviewWindow::showSight(overview::Sight sight)
{
    sight_ = sight;
    // Empty for a login that may see everything, which also takes an earlier note off the headings
    // and the chart.
    const QString note = sight == overview::Sight::ArrivalsOnly ? kCannotSee : QString();
    showText(*doorsHeading_, QStringLiteral(u"各门") + note);
    showText(*conflictsHeading_, QStringLiteral(u"冲突（一人两次签到）") + note);
    showText(*chartHeading_, QStringLiteral(u"每分钟签到人数") + note);
    chart_->setUnavailable(note);
}

void OverviewWindow::showRooms(const std::vector<absent::Sitting>& sittings)
{
    std::vector<QStringList> rows;
    std::vector<QColor> backgrounds;
    for (const absent::Sitting& sitting : sittings)
        for (const absent::Room& room : sitting.rooms) {
            // With several sittings a room number alone would stand for two rows.
            const QString shown = sittings.size() > 1 ? QStringLiteral(u"%1 · %2").arg(sitting.examTime, room.shown)
                                                      : room.shown;
            rows.push_back({shown, QString::number(room.expected), QString::number(room.arrived),
                            QString::number(room.absent.size())});
            // Green needs every expected candidate: 30 of 30 is coloured, 29 of 30 is not. The
            // invalid colour keeps a row's place in the list, so that colours and rows stay paired
            // by index.
            backgrounds.push_back(room.arrived == room.expected ? kAllHere : QColor());
        }
    fill(*rooms_, rows, backgrounds);
}

// Runs on the timer. Where the store knows its connections it is asked again; otherwise
// showDoors() works from the last scans and the present time, with no read at all.
void OverviewWindow::judgeDoors()
{
    if (doorsByConnection_ && source_->readable()) {
        const std::optional<std::set<QString>> connected = source_->arrivals()->connectedDoors();
        source_->readDone();
        if (!source_->readable()) {
            sayUnread();
            return;
        }
        // Without an answer each door stays as it was last judged. A connected door that is not
        // yet in doors_ is not added here; the list itself changes only in refresh().
        if (connected)
            for (overview::DoorSeen& door : doors_)
                door.online = connected->count(door.door) > 0;
    }
    showDoors();
}

void OverviewWindow::showDoors()
{
    // Taken once, so that all doors of one pass are measured against the same moment.
    const QDateTime at = overview::now(clock_);
    std::vector<QStringList> rows;
    for (overview::DoorSeen& door : doors_) {
        // A store that knows its connections judged the door when it was
        // read; a file only has the time of the door's last scan.
        if (!doorsByConnection_)
            door.online = overview::recentEnough(door.lastScan, at);
        rows.push_back({door.door, door.online ? QStringLiteral(u"在线") : QStringLiteral(u"离线"),
                        door.lastScan.timeOfDay()});
    }
    fill(*doorTable_, rows);
    // Has to follow fill(), which would describe an empty table as having nothing to show.
    if (sight_ == overview::Sight::ArrivalsOnly)
        doorTable_->setAccessibleDescription(kCannotSee);
    // Row r was made from doors_[r] above, and the loop there wrote `online` back into doors_, so
    // word and colour agree. The items are new after every fill and need their colour again.
    for (int r = 0; r < doorTable_->rowCount(); ++r)
        doorTable_->item(r, 1)->setForeground(doors_[static_cast<size_t>(r)].online ? kOnline : kOffline);
}

// One row holds both check-ins of a candidate, first and second, each with its door and time. The
// ID number is masked before it reaches the table, and so also before the description read aloud.
void OverviewWindow::showConflicts(const std::vector<ArrivalConflict>& conflicts)
{
    std::vector<QStringList> rows;
    for (const ArrivalConflict& conflict : conflicts)
        rows.push_back({maskedIdNumber(textcodec::fromText(conflict.idNumber)), textcodec::fromText(conflict.room),
                        conflict.first.door, conflict.first.time.timeOfDay(), conflict.second.door,
                        conflict.second.time.timeOfDay()});
    fill(*conflicts_, rows);
    if (sight_ == overview::Sight::ArrivalsOnly)
        conflicts_->setAccessibleDescription(kCannotSee);
}

// Reads the register and arrivals afresh instead of using the tables. Every way out except a
// cancelled dialog leaves its result in printed_.
void OverviewWindow::printAbsent()
{
    // Without the arrivals every candidate would be listed absent.
    if (!source_->readable()) {
        showText(*printed_, QStringLiteral(u"缺考名单没有打印：%1").arg(source_->problem()));
        return;
    }
    // Asked before the read: doors may go on scanning while the dialog is open, and the list then
    // includes those arrivals.
    const QString path = askPdfPath_(this);
    if (path.isEmpty())
        return;
    QString error;
    const std::optional<std::vector<absent::Sitting>> sittings =
        absent::listAbsent(source_->checkInRegister(), source_->arrivals(), sitting_, QString(), &error);
    source_->readDone();
    // The server can be lost while the dialog is open or during the read. A list made from half
    // the arrivals would name people absent who are here, so it is dropped.
    if (!source_->readable()) {
        showText(*printed_, QStringLiteral(u"缺考名单没有打印：%1").arg(source_->problem()));
        sayUnread();
        return;
    }
    if (!sittings) {
        showText(*printed_, QStringLiteral(u"缺考名单没有打印：%1").arg(error));
        return;
    }
    PdfDelivery delivery;
    int pages = 0;
    if (!delivery.open({PdfTarget::Kind::File, path, {}, 1, {}, {}}, &error)) {
        showText(*printed_, QStringLiteral(u"缺考名单没有打印：%1").arg(error));
        return;
    }
    // The pages go into the delivery's draft. If drawing fails the delivery is cancelled and
    // finish() is not reached.
    if (!drawAbsentPdf(delivery.draft(), *sittings, QStringLiteral("admission-checkin"), &pages)) {
        delivery.cancel();
        showText(*printed_, QStringLiteral(u"缺考名单没有打印：PDF 没能写完"));
        return;
    }
    if (!delivery.finish(QStringLiteral(u"缺考名单"), &error)) {
        // finish() may fail without giving words for it; the chief then gets a general sentence
        // instead of a blank after the colon.
        showText(*printed_, QStringLiteral(u"缺考名单没有打印：%1").arg(error.isEmpty() ? QStringLiteral(u"PDF 没能发布") : error));
        return;
    }
    // Added up from the very sittings that were drawn, so the message agrees with the PDF even if
    // the tables have moved on: rooms with 3, 0 and 2 absent give 5.
    long long absentCount = 0;
    for (const absent::Sitting& sitting : *sittings)
        for (const absent::Room& room : sitting.rooms)
            absentCount += static_cast<long long>(room.absent.size());
    showText(*printed_, QStringLiteral(u"缺考名单（%1 名缺考，%2 页）已存到 %3").arg(absentCount).arg(pages).arg(path));
}
