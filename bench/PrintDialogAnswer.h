#pragma once

#include <QObject>
#include <QString>

class QDialog;
class QEvent;

// Answers the next print dialog as a person at the desk does: once the dialog
// has been painted on the screen, picks "Print to File (PDF)" and types the
// file's name (or leaves the printer the dialog chose, the default queue),
// then presses Enter. The moment the key is delivered is the moment the
// person's print starts. Installed on the application, it sees every window.
class PrintDialogAnswer final : public QObject {
public:
    // pdfPath empty: print on the printer the dialog offers first.
    explicit PrintDialogAnswer(QString pdfPath);
    ~PrintDialogAnswer() override;

    // When Enter went to the dialog (CLOCK_MONOTONIC ns); 0 if it never did.
    long long acceptedNs() const { return acceptedNs_; }
    // What went wrong, for the log: no such choice, a second dialog asking.
    const QString& failure() const { return failure_; }
    // The printer the dialog had chosen when Enter was pressed.
    const QString& printerChosen() const { return printerChosen_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QDialog* dialog);

    QString pdfPath_;
    long long acceptedNs_ = 0;
    QString failure_;
    QString printerChosen_;
    bool answered_ = false;
};
