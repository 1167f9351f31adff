#pragma once

#include "app/ControlTable.h"
#include "platform/Text.h"

#include <array>

class QWidget;

// What the modules may do with the main window: read and write a control's
// text, enable or disable it, and show the one message box.
class WindowServices {
public:
    void attach(Control control, QWidget* widget);

    Text text(Control control) const;
    // A text change raised by this write runs before it returns.
    void setText(Control control, TextView text);
    void setDisabled(Control control, bool disabled);
    // Modal, with the text as given, one OK button, no icon and the default title.
    void messageBox(TextView text);

    QWidget* widget(Control control) const;

private:
    std::array<QWidget*, kControlCount> widgets_{};
};
