#pragma once

#include <QString>

#include <vector>

class QLineEdit;
class QWidget;

// The least a window with the tool's controls needs: a plain QWidget with the
// same sixteen widgets at the same geometry, with the same captions and font,
// and nothing behind them (no names, no signals, no register). Gives its
// edit boxes in the tool's order: the search box, then the five result boxes.
std::vector<QLineEdit*> buildBareWindow(QWidget& window);

// Where the bare window differs from the tool's control table; empty when it
// shows the same controls. Run after measuring, so it costs the figure nothing.
QString bareWindowMismatch();
