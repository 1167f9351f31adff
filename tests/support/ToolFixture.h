#pragma once

#include "app/Application.h"
#include "platform/TextCodec.h"
#include "support/RecordingPrintService.h"
#include "support/WorkFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class FixedClock final : public Clock {
public:
    CalendarDate today() const override { return date; }
    TimeOfDay timeOfDay() const override { return time; }
    CalendarDate date{2026, 8, 5};
    TimeOfDay time{9, 0, 0};
};

// The whole tool started in a fresh folder, its widgets real, its printer a
// recorder, its clock fixed.
struct ToolFixture {
    ToolFixture() : tool(printer, clock) { tool.start(); }

    QWidget* widget(Control control) { return tool.window().services().widget(control); }
    QLineEdit* edit(Control control) { return qobject_cast<QLineEdit*>(widget(control)); }
    QPushButton* button(Control control) { return qobject_cast<QPushButton*>(widget(control)); }
    QString shown(Control control) { return edit(control)->text(); }

    WorkFolder folder;
    RecordingPrintService printer;
    FixedClock clock;
    Application tool;
};

// Types ASCII keys into whatever has the window's focus, as a person would.
inline void typeOnKeyboard(QWidget& window, const QString& keys)
{
    for (QChar key : keys)
        QTest::keyClick(window.windowHandle(), key.toLatin1());
}

// What a modal message box showed, read from the real box.
struct SeenMessageBox {
    int count = 0;  // boxes answered so far
    QString text;   // of the last one
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
};

// Answers every message box that opens while it lives: reads it, then closes
// it with its OK button. It polls from a timer because exec() blocks the test;
// the timer is its own and goes with it, whether or not a box ever opened.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    SeenMessageBox seen;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ++seen.count;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        seen.buttons.clear();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    QTimer timer_;
};
