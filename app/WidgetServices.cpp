/*
 * Gives the modules access to the main window's widgets through a table indexed by Control.
 * MainWindow fills the table as it builds itself, parents first, and the reads and writes then
 * look the widget up there.
 */
#include "app/WidgetServices.h"

#include "platform/TextCodec.h"

#include <QLineEdit>
#include <QMessageBox>

void WidgetServices::attach(Control control, QWidget* widget)
{
    widgets_[static_cast<size_t>(control)] = widget;
}

QWidget* WidgetServices::widget(Control control) const
{
    return widgets_[static_cast<size_t>(control)];
}

Text WidgetServices::text(Control control) const
{
    // A control without a widget, such as the printer, and one that is no edit box both fail the
    // cast and read as empty.
    if (auto* edit = qobject_cast<QLineEdit*>(widget(control)))
        return textcodec::toText(edit->text());
    return {};
}

void WidgetServices::setText(Control control, TextView text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget(control))) {
        edit->setText(textcodec::fromText(text));
        // A value wider than its box shows from its start, as it is read.
        edit->setCursorPosition(0);
    }
}

void WidgetServices::setDisabled(Control control, bool disabled)
{
    if (QWidget* target = widget(control))
        target->setDisabled(disabled);
}

void WidgetServices::messageBox(TextView text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), textcodec::fromText(text), QMessageBox::Ok,
                    widget(Control::Window));
    box.exec();
}
