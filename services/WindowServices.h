#pragma once

#include "platform/Text.h"

// The controls of the main window that the tool's modules address.
enum class Control {
    Window,
    SearchButton,
    SearchLabel,
    SearchBox,
    PrintButton,
    ResultGroup,
    NameLabel,
    NameBox,
    IdNumberLabel,
    IdNumberBox,
    AdmissionNumberLabel,
    AdmissionNumberBox,
    ExamTimeLabel,
    ExamTimeBox,
    RemarksLabel,
    RemarksBox,
    SaveButton,
    Printer,  // the print target; no control on screen
};
inline constexpr int kControlCount = static_cast<int>(Control::Printer) + 1;

// What the modules may do with the main window: read and write a control's
// text, enable or disable it, and show a message box.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // The control's content; empty for a control without text.
    virtual Text text(Control control) const = 0;
    // A text change raised by this write runs before it returns.
    virtual void setText(Control control, TextView text) = 0;
    virtual void setDisabled(Control control, bool disabled) = 0;
    // Modal, with the text as given, one OK button, no icon and the default title.
    virtual void messageBox(TextView text) = 0;
};
