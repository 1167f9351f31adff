#include "PrintDialogAnswer.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QTimer>

#include <utility>

namespace {

// Qt's own dialog, not translated here: the tool installs no translation.
QString printToFileEntry()
{
    return QCoreApplication::translate("QPrintDialog", "Print to File (PDF)");
}

void pressEnter(QWidget& target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(&target, &press);
    QCoreApplication::sendEvent(&target, &release);
}

}  // namespace

PrintDialogAnswer::PrintDialogAnswer(QString pdfPath) : pdfPath_(std::move(pdfPath))
{
    qApp->installEventFilter(this);
}

PrintDialogAnswer::~PrintDialogAnswer() { qApp->removeEventFilter(this); }

bool PrintDialogAnswer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    if (auto* dialog = qobject_cast<QPrintDialog*>(watched); dialog && !answered_) {
        // Answered once the paint is over, as a person answers what is shown.
        answered_ = true;
        QPointer<QPrintDialog> shown(dialog);
        QTimer::singleShot(0, this, [this, shown] {
            if (shown)
                answer(shown);
        });
    } else if (auto* box = qobject_cast<QMessageBox*>(watched); box && failure_.isEmpty()) {
        // The dialog asked something back (a file to overwrite, a folder not
        // writable): the print the benchmark wanted did not happen.
        failure_ = QStringLiteral("the print dialog asked: ") + box->text();
        QPointer<QMessageBox> asking(box);
        QTimer::singleShot(0, this, [asking] {
            if (asking)
                asking->done(QMessageBox::No);
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
        });
    }
    return QObject::eventFilter(watched, event);
}

void PrintDialogAnswer::answer(QDialog* dialog)
{
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    if (!printers) {
        failure_ = QStringLiteral("the print dialog has no printer list");
        dialog->reject();
        return;
    }
    if (!pdfPath_.isEmpty()) {
        const int toFile = printers->findText(printToFileEntry());
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (toFile < 0 || !fileName) {
            failure_ = QStringLiteral("the print dialog offers no printing to a file");
            dialog->reject();
            return;
        }
        printers->setCurrentIndex(toFile);
        fileName->setText(pdfPath_);
    } else if (printers->currentText() == printToFileEntry()) {
        failure_ = QStringLiteral("the print dialog offers no printer");
        dialog->reject();
        return;
    }
    printerChosen_ = printers->currentText();
    // Where a real key would go: the widget with the focus, which passes
    // Enter on to the dialog's default button.
    QWidget* focus = dialog->focusWidget();
    acceptedNs_ = benchsupport::nowNs();
    pressEnter(focus ? *focus : *dialog);
}
