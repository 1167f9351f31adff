// Writes the window's control table as a bash file for the desktop
// end-to-end script, which can reach Qt's controls only by their position:
//
//     e2e_dump_controls FILE
//
// Run by the build, so the script clicks where the program puts its controls.
// The file defines WINDOW_NAME, WINDOW_SIZE (w h), CONTROL_NAMES (the
// objectNames in the table's order, which is the order the window makes its
// widgets in) and, keyed by objectName, CONTROL_KIND, CONTROL_PARENT (the
// parent's objectName), CONTROL_RECT ("x y w h" relative to the parent, empty
// for a control that is not drawn) and CONTROL_CAPTION.
#include "app/ControlTable.h"

#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

QString objectNameOf(Control control)
{
    return QString::fromUtf16(control == Control::Window ? kWindowObjectName
                                                         : controlRow(control).objectName);
}

// A single-quoted bash word: nothing inside is expanded.
QString quoted(const QString& text)
{
    QString word = text;
    word.replace(u'\'', QStringLiteral(u"'\\''"));
    return u'\'' + word + u'\'';
}

QString kindOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TopLevel:
        return QStringLiteral("TopLevel");
    case ControlKind::PushButton:
        return QStringLiteral("PushButton");
    case ControlKind::Label:
        return QStringLiteral("Label");
    case ControlKind::EditBox:
        return QStringLiteral("EditBox");
    case ControlKind::GroupBox:
        return QStringLiteral("GroupBox");
    case ControlKind::PrinterComponent:
        break;
    }
    return QStringLiteral("Printer");
}

QString rectOf(const QRect& r)
{
    if (r.isEmpty())
        return {};
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString controlFile()
{
    QStringList lines{
        QStringLiteral("# The window's controls as the program lays them out, written from its"),
        QStringLiteral("# control table by e2e_dump_controls at build time."),
        QStringLiteral("WINDOW_NAME=") + quoted(QString::fromUtf16(kWindowObjectName)),
        QStringLiteral("WINDOW_SIZE=(%1 %2)").arg(kWindowSize.width()).arg(kWindowSize.height()),
        QStringLiteral("CONTROL_NAMES=()"),
        QStringLiteral("declare -gA CONTROL_KIND=() CONTROL_PARENT=() CONTROL_RECT=() CONTROL_CAPTION=()"),
    };
    for (const ControlRow& row : controlTable()) {
        const QString name = quoted(QString::fromUtf16(row.objectName));
        const QString key = u'[' + name + u']';
        lines << QStringLiteral("CONTROL_NAMES+=(") + name + u')'
              << QStringLiteral("CONTROL_KIND") + key + u'=' + kindOf(row.kind)
              << QStringLiteral("CONTROL_PARENT") + key + u'=' + quoted(objectNameOf(row.parent))
              << QStringLiteral("CONTROL_RECT") + key + u'=' + quoted(rectOf(row.geometry))
              << QStringLiteral("CONTROL_CAPTION") + key + u'=' + quoted(QString::fromUtf16(row.caption));
    }
    return lines.join(u'\n') + u'\n';
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    // Whole or not at all: a build stopped half-way leaves no half table.
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(controlFile().toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1],
                     file.errorString().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
