#include "app/Application.h"
#include "platform/QtPrintService.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("admission-ticket"));
    QApplication::setApplicationDisplayName(QStringLiteral(u"准考证打印"));

    QtPrintService printer;
    SystemClock clock;
    Application tool(printer, clock);
    printer.setDialogParent(&tool.window());
    tool.start();
    app.exec();
    return 0;
}
