#pragma once

#include "support/WorkFolder.h"
#include "venue/CheckInRegister.h"

#include <QStringList>
#include <QTableWidget>

#include <memory>

// What the tests of the chief's overview read it by: its tables, a row as
// its cells' texts, and the register of the current folder, opened as the
// overview opens it.

inline QStringList rowOf(const QTableWidget& table, int row)
{
    QStringList cells;
    for (int c = 0; c < table.columnCount(); ++c)
        cells << (table.item(row, c) ? table.item(row, c)->text() : QString());
    return cells;
}

// The window's table of that name; the test ends when there is none.
inline QTableWidget* tableIn(const QWidget& window, const QString& name)
{
    QTableWidget* found = window.findChild<QTableWidget*>(name);
    return found ? found : (qFatal("no table %s", qPrintable(name)), nullptr);
}

inline std::unique_ptr<CheckInRegister> openRegister()
{
    auto opened = std::make_unique<CheckInRegister>();
    if (opened->open(kRegisterFile, {}) != CheckInRegister::Problem::None)
        qFatal("the imported register does not open");
    return opened;
}
