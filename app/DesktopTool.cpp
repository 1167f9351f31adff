#include "app/DesktopTool.h"

#include <QApplication>

DesktopTool::DesktopTool() : tool(printer, clock)
{
    QApplication::setApplicationName(QStringLiteral("admission-ticket"));
    // Also the title of the message box, whose own title is left empty.
    QApplication::setApplicationDisplayName(QStringLiteral(u"准考证打印"));
    printer.setDialogParent(&tool.window());
}
