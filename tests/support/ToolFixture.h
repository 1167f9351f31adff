#pragma once

#include "app/Application.h"
#include "platform/TextCodec.h"
#include "support/RecordingPrintService.h"
#include "support/WorkFolder.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

class FixedClock final : public Clock {
public:
    CalendarDate today() const override { return date; }
    CalendarDate date{2026, 8, 5};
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

// What a modal message box showed, read from the real box and then closed
// with its OK button, from a timer, since exec() blocks the test.
struct SeenMessageBox {
    int count = 0;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
};

inline void answerMessageBoxes(SeenMessageBox& seen)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ++seen.count;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        seen.buttons.clear();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
        poll->deleteLater();
    });
    poll->start();
}
