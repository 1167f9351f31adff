#include "app/DesktopTool.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DesktopTool desk;
    desk.tool.start();
    app.exec();
    return 0;
}
