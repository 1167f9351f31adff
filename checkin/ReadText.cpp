/*
 * Sets what a widget shows or is called together with what the screen reader is told.
 */
#include "checkin/ReadText.h"

void nameForReader(QWidget& widget, const QString& name)
{
    widget.setObjectName(name);
    widget.setAccessibleName(name);
    widget.setFocusPolicy(Qt::NoFocus);
}

void showText(QLabel& label, const QString& text)
{
    label.setText(text);
    label.setAccessibleDescription(text);
}
