#pragma once

#include <QRect>

#include <span>

// The controls of the main window, named as the window layout names them.
enum class Control {
    窗口,
    按钮1,
    标签1,
    编辑框1,
    按钮_打印,
    分组框1,
    标签2,
    编辑框_姓名,
    标签5,
    编辑框_身份证号码,
    标签3,
    编辑框_准考证号,
    标签4,
    编辑框_考试时间,
    标签6,
    编辑框_其他事项,
    按钮2,
    打印机1,
};
inline constexpr int kControlCount = static_cast<int>(Control::打印机1) + 1;

enum class ControlKind { Window, PushButton, Label, EditBox, GroupBox, Printer };

// What a control's event runs: a click for buttons, a text change for edit boxes.
enum class Handler { None, Lookup, PrintTicket, EnableSave, RefuseSave };
inline constexpr int kHandlerCount = static_cast<int>(Handler::RefuseSave) + 1;

struct ControlSpec {
    Control id;
    const char16_t* name;  // the widget's objectName
    ControlKind kind;
    Control parent;
    QRect geometry;        // relative to the parent; empty for the printer
    const char* caption;   // a GBK text
    bool enabledAtStart;
    Handler handler;
};

// Every control but the window itself, parents before their children.
std::span<const ControlSpec> controlTable();

inline constexpr QSize kWindowSize{310, 381};
inline constexpr QPoint kWindowPosition{50, 50};
