#include "checkin/ScanInput.h"

#include <QKeyEvent>

ScanInput::ScanInput(QWidget* parent) : QLineEdit(parent) {}

bool ScanInput::event(QEvent* event)
{
    // QWidget::event() turns Tab into a focus move before keyPressEvent()
    // sees it; take it first.
    // A line edit claims Ctrl+Z for its own undo, which would bring the
    // last scan back on screen; the window's undo of an arrival takes it.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            insert(QStringLiteral("\t"));
            return true;
        }
    }
    return QLineEdit::event(event);
}

bool ScanInput::focusNextPrevChild(bool) { return false; }
