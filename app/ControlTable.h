#pragma once

#include "services/WindowServices.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <span>

enum class ControlKind { TopLevel, PushButton, Label, EditBox, GroupBox, PrinterComponent };

// What a control's event runs: a click for buttons, a text change for edit boxes.
enum class Handler { None, Lookup, PrintTicket, EnableSave, RefuseSave };
inline constexpr int kHandlerCount = static_cast<int>(Handler::RefuseSave) + 1;

// A row of the window's control table.
struct ControlRow {
    Control id;
    const char16_t* objectName;  // the control's name in the window layout
    ControlKind kind;
    Control parent;
    QRect geometry;              // relative to the parent; empty for the printer
    const char16_t* caption;
    bool enabledAtStart;
    Handler handler;
};

// Every control but the window itself, parents before their children, in
// the order the keyboard's Tab visits those that take the focus.
std::span<const ControlRow> controlTable();
const ControlRow& controlRow(Control control);

inline constexpr const char16_t* kWindowObjectName = u"窗口";
inline constexpr QSize kWindowSize{310, 381};
inline constexpr QPoint kWindowPosition{50, 50};
