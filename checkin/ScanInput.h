#pragma once

#include <QLineEdit>

// The one input of the door, where the ID-card reader or the barcode scanner
// types. A reader that types several fields separates them with Tab; here a
// Tab is part of the scan (a separator the core splits on), never a move of
// the keyboard focus away from the input.
class ScanInput : public QLineEdit {
    Q_OBJECT
public:
    explicit ScanInput(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};
