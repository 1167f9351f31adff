/*
 * Holds the table of widget pointers, null at first, through which the window's controls are
 * reached; MainWindow attaches parents before children because it looks each parent up here.
 */
#pragma once

#include "services/WindowServices.h"

#include <array>

class QWidget;

// The window services over the main window's widgets.
class WidgetServices final : public WindowServices {
public:
    void attach(Control control, QWidget* widget);
    QWidget* widget(Control control) const;

    Text text(Control control) const override;
    void setText(Control control, TextView text) override;
    void setDisabled(Control control, bool disabled) override;
    void messageBox(TextView text) override;

private:
    std::array<QWidget*, kControlCount> widgets_{};
};
