/*
 * Reads and changes the main window's controls through a table of widget pointers indexed by
 * Control. Each call looks its widget up first, so attach() has to come before any use; a slot
 * still null reads as empty text and ignores writes.
 */
#include "app/WindowServices.h"

#include "platform/TextCodec.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

void WindowServices::attach(Control control, QWidget* widget)
{
    widgets_[static_cast<size_t>(control)] = widget;
}

QWidget* WindowServices::widget(Control control) const
{
    return widgets_[static_cast<size_t>(control)];
}

Text WindowServices::text(Control control) const
{
    QWidget* target = widget(control);
    // The casts try one widget class after another, and a null widget fails them all. Reading
    // covers edit boxes, labels, buttons and group titles, while setText() writes to edit boxes
    // alone.
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        return textcodec::toText(edit->text());
    if (auto* label = qobject_cast<QLabel*>(target))
        return textcodec::toText(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(target))
        return textcodec::toText(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(target))
        return textcodec::toText(group->title());
    return {};
}

void WindowServices::setText(Control control, TextView text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget(control))) {
        edit->setText(textcodec::fromText(text));
        // A value wider than its box shows from its start, as it is read.
        edit->setCursorPosition(0);
    }
}

void WindowServices::setDisabled(Control control, bool disabled)
{
    if (QWidget* target = widget(control))
        target->setDisabled(disabled);
}

void WindowServices::messageBox(TextView text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), textcodec::fromText(text), QMessageBox::Ok,
                    widget(Control::窗口));
    box.exec();
}
