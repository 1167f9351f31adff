#pragma once

#include "BareDecoder.h"

#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QWidget;
struct sqlite3;
struct sqlite3_stmt;

// The floor of the door's figures, written against Qt, SQLite's C API and
// iconv alone: a plain window with the door's widgets (the input, the
// header's labels, the card's labels at the same pixel sizes and weights, a
// photo box of the same size) at fixed places, and on the input's Enter the
// least a scan needs: the candidate and their photo found by one indexed
// statement on the register (by ID number or by admission number, told
// apart by the scan's length), the name decoded, the photo decoded, the
// labels set, and one INSERT committed into a WAL file with
// synchronous=FULL beside the register. No checks, no verdicts but one.
class BareCard {
public:
    // The register opened read-only; with `arrivalsPath`, also that file,
    // made when missing.
    explicit BareCard(const QString& registerPath, const QString& arrivalsPath = {});
    ~BareCard();
    BareCard(const BareCard&) = delete;
    BareCard& operator=(const BareCard&) = delete;

    // False when the register or the arrivals file would not open.
    explicit operator bool() const { return ready_; }

    QWidget& window() { return *window_; }
    QLineEdit& input() { return *input_; }
    QLabel& verdict() { return *verdict_; }
    QLabel& name() { return *name_; }
    // Empties the card, as the window's is before its first scan.
    void clear();

private:
    struct Statements;
    void build();
    void take();

    std::unique_ptr<QWidget> window_;
    QLineEdit* input_ = nullptr;
    // What a scan sets: the verdict, the photo, the name, the room, the
    // seat, the admission number, the masked ID, the note.
    QLabel *verdict_ = nullptr, *photo_ = nullptr, *name_ = nullptr, *room_ = nullptr;
    QLabel *seat_ = nullptr, *admission_ = nullptr, *id_ = nullptr, *note_ = nullptr;
    sqlite3 *register_ = nullptr, *arrivals_ = nullptr;
    // The candidate and photo by ID number, by admission number; the scan kept.
    sqlite3_stmt *byId_ = nullptr, *byAdmission_ = nullptr, *insert_ = nullptr;
    BareDecoder decoder_;
    bool ready_ = false;
};
