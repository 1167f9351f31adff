#pragma once

#include <QLabel>
#include <QString>

// A widget a person reads is named for the screen reader by its objectName,
// and what it shows is its accessible description: once an accessible name
// is set, Qt 6.4 no longer hands a label's text to the screen reader.

// Names the widget: objectName and accessible name alike. No keyboard focus:
// the scan input keeps it all morning.
void nameForReader(QWidget& widget, const QString& name);

// Shows `text` on the label and tells the screen reader the same.
void showText(QLabel& label, const QString& text);
