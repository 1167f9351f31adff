#pragma once

#include "app/Application.h"
#include "platform/Clock.h"
#include "app/QtPrintService.h"

// The tool as it runs on a desk: the real printer and the machine's clock.
// Made after the QApplication, which it names.
struct DesktopTool {
    DesktopTool();

    QtPrintService printer;
    SystemClock clock;
    Application tool;
};
