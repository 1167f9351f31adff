#include "app/DesktopTool.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"

#include <QApplication>

#include <cstdio>

namespace {

// Without a display Qt gives up with an abort and advice to reinstall it;
// the user should hear what is really missing.
bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!haveDisplay()) {
        std::fputs("admission-ticket：准考证打印需要图形桌面，但没有找到（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）。"
                   "请在桌面环境中启动；批量打印可用 admission-register tickets。\n",
                   stderr);
        return 1;
    }
    FileSystem::failWritesPastTheSizeLimit();
    privatefolder::provideRuntimeFolder();
    QApplication app(argc, argv);
    DesktopTool desk;
    desk.tool.start();
    app.exec();
    return 0;
}
