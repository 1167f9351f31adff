/*
 * Runs a scan from the input field to a filled card in a single call, as a baseline for timing.
 * The constructor builds the widgets, opens the databases and prepares the statements, and
 * connects the input's Enter to take() only once all of that has worked. take() reads the
 * candidate's row, stores the scan through a second connection and sets the labels last, so a card
 * is filled only for a scan that was stored.
 */
#include "BareCard.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <sqlite3.h>

namespace {

QLabel* label(QWidget* parent, const QRect& geometry, int pixels, bool bold, const QString& text = {})
{
    auto* made = new QLabel(text, parent);
    QFont font = made->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    made->setFont(font);
    made->setGeometry(geometry);
    return made;
}

// Blobs, as the register stores its values.
void bindText(sqlite3_stmt* statement, int at, const QByteArray& bytes)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a caller may pass a
    // temporary such as id.toLatin1().
    sqlite3_bind_blob(statement, at, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// The view points into SQLite's own memory for the row and ends with the statement's next step or
// reset. A NULL column, as the photo is when the LEFT JOIN finds none, gives an empty view.
std::string_view column(sqlite3_stmt* statement, int at)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, at));
    return {bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement, at))};
}

}  // namespace

BareCard::BareCard(const QString& registerPath, const QString& arrivalsPath) : window_(std::make_unique<QWidget>())
{
    // Comes before every early return, so window() and input() have widgets to refer to even when
    // ready_ stays false.
    build();
    if (sqlite3_open_v2(QFile::encodeName(registerPath).constData(), &register_, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return;
    // The photo joined by its key: one statement finds the candidate and the photo.
    const char* find = "SELECT r.f1, r.f2, r.f3, p.jpeg FROM records r LEFT JOIN photos p ON p.id = r.f2 WHERE r.%1 = ?1";
    // A column name cannot be a bound parameter, so it is written into the SQL here: r.f2 for the
    // ID number, r.f3 for the admission number.
    if (sqlite3_prepare_v2(register_, QByteArray(find).replace("%1", "f2").constData(), -1, &byId_, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v2(register_, QByteArray(find).replace("%1", "f3").constData(), -1, &byAdmission_,
                           nullptr) != SQLITE_OK)
        return;
    if (!arrivalsPath.isEmpty() &&
        (sqlite3_open(QFile::encodeName(arrivalsPath).constData(), &arrivals_) != SQLITE_OK ||
         sqlite3_exec(arrivals_,
                      "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
                      "CREATE TABLE IF NOT EXISTS scans (id BLOB, token TEXT, verdict INTEGER, time TEXT, door TEXT)",
                      nullptr, nullptr, nullptr) != SQLITE_OK ||
         sqlite3_prepare_v2(arrivals_, "INSERT INTO scans VALUES (?1, ?2, 1, ?3, ?4)", -1, &insert_, nullptr) !=
             SQLITE_OK))
        return;
    QObject::connect(input_, &QLineEdit::returnPressed, window_.get(), [this] { take(); });
    ready_ = true;
}

BareCard::~BareCard()
{
    // Statements go before their connections, because sqlite3_close refuses a connection that
    // still has one. Those never prepared are null, which does no harm here.
    for (sqlite3_stmt* statement : {byId_, byAdmission_, insert_})
        sqlite3_finalize(statement);
    sqlite3_close(register_);
    sqlite3_close(arrivals_);
}

void BareCard::build()
{
    QWidget* window = window_.get();
    window->resize(1366, 768);
    label(window, {24, 16, 500, 44}, 34, true, QStringLiteral(u"考场签到 · 1号门"));
    label(window, {24, 60, 500, 30}, 24, false, QStringLiteral(u"场次：2026-06-07 09:00-11:00"));
    label(window, {1060, 16, 70, 50}, 30, false, QStringLiteral(u"已到"));
    label(window, {1130, 16, 80, 50}, 40, true, QStringLiteral("0"));
    label(window, {1210, 16, 70, 50}, 30, false, QStringLiteral(u"应到"));
    label(window, {1280, 16, 80, 50}, 40, true, QStringLiteral("500"));
    label(window, {24, 104, 80, 56}, 34, false, QStringLiteral(u"扫描"));
    input_ = new QLineEdit(window);
    QFont inputFont = input_->font();
    inputFont.setPixelSize(34);
    input_->setFont(inputFont);
    input_->setGeometry(110, 104, 1020, 56);
    auto* undo = new QPushButton(QStringLiteral(u"撤销 (Ctrl+Z)"), window);
    QFont undoFont = undo->font();
    undoFont.setPixelSize(30);
    undo->setFont(undoFont);
    // A click on the button must not take the focus from the input, where the next scan is typed.
    undo->setFocusPolicy(Qt::NoFocus);
    undo->setGeometry(1140, 104, 202, 56);
    verdict_ = label(window, {24, 172, 1318, 108}, 72, true);
    verdict_->setAlignment(Qt::AlignCenter);
    // A label does not fill its background by default; without this the green set in take() would
    // not show.
    verdict_->setAutoFillBackground(true);
    photo_ = label(window, {24, 292, 300, 400}, 34, false);
    photo_->setAlignment(Qt::AlignCenter);
    photo_->setFrameShape(QFrame::Box);
    name_ = label(window, {348, 292, 994, 60}, 48, true);
    QLabel** values[] = {&room_, &seat_, &admission_, &id_};
    const char16_t* captions[] = {u"考场", u"座位", u"准考证号", u"身份证号"};
    // Rows are 52 pixels apart: the last starts at 362 + 3 * 52 = 518 and ends at 562, above the
    // note at 570.
    for (int row = 0; row < 4; ++row) {
        label(window, {348, 362 + row * 52, 150, 44}, 34, false, QString::fromUtf16(captions[row]));
        *values[row] = label(window, {518, 362 + row * 52, 824, 44}, 34, row != 3);
    }
    note_ = label(window, {348, 570, 994, 90}, 34, true);
    input_->setFocus();
}

void BareCard::take()
{
    const QByteArray scanned = input_->text().trimmed().toLatin1();
    input_->clear();
    sqlite3_stmt* find = scanned.size() == 18 ? byId_ : byAdmission_;
    bindText(find, 1, scanned);
    if (sqlite3_step(find) != SQLITE_ROW) {
        sqlite3_reset(find);
        return;
    }
    const QString name = decoder_.decode(column(find, 0));
    const QString id = QString::fromLatin1(column(find, 1));
    const QString admission = QString::fromLatin1(column(find, 2));
    const std::string_view jpeg = column(find, 3);
    QImage photo;
    photo.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()), "JPEG");

    bindText(insert_, 1, id.toLatin1());
    bindText(insert_, 2, scanned);
    bindText(insert_, 3, QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
    bindText(insert_, 4, QByteArrayLiteral("1号门"));
    // Outside a transaction the INSERT commits by itself, so SQLITE_DONE means the scan is stored.
    const bool kept = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    // Not reset earlier, because the photo is decoded straight from the row's memory.
    sqlite3_reset(find);
    if (!kept)
        return;

    verdict_->setText(QStringLiteral(u"通过"));
    QPalette palette = verdict_->palette();
    palette.setColor(QPalette::Window, QColor(0x1b, 0x7f, 0x2a));
    palette.setColor(QPalette::WindowText, Qt::white);
    verdict_->setPalette(palette);
    name_->setText(name);
    // Sections count from 0 between the dashes: 2026-03-17 would give room 03 and seat 17.
    room_->setText(admission.section(u'-', 1, 1));
    seat_->setText(admission.section(u'-', 2, 2));
    admission_->setText(admission);
    id_->setText(id.left(6) + QStringLiteral("********") + id.right(4));
    note_->clear();
    photo_->setPixmap(QPixmap::fromImage(photo));
}

void BareCard::clear()
{
    for (QLabel* shown : {verdict_, photo_, name_, room_, seat_, admission_, id_, note_})
        shown->clear();
    // Clearing the text leaves the fill colour, so the window's palette is put back too.
    verdict_->setPalette(window_->palette());
}
