/*
 * Builds a plain window from a table of its own and, separately, checks that table against the
 * tool's. buildBareWindow() creates the widgets in table order under the caller's window, which
 * owns them through Qt's parent links. bareWindowMismatch() compares the two tables only and needs
 * no window. A change to the tool's control table has to be made here too, or the check reports
 * it.
 */
#include "BareWindow.h"

#include "app/ControlTable.h"
#include "printing/FontFaces.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <iterator>
#include <string_view>

namespace {

enum class Kind { Button, Label, Edit, Group };

// One widget to create. The group flag stands in for the parent, since the window has a single
// group box.
struct BareControl {
    Kind kind;
    bool inGroup;  // a child of the group box rather than of the window
    QRect geometry;
    const char16_t* caption;
    bool enabled = true;
};

// The captions as u"" literals, so the floor does no text conversion at all.
// In the tool's order, which is also the order of the Tab key.
const BareControl kBareControls[] = {
    {Kind::Label, false, {24, 32, 56, 24}, u"身份证号="},
    {Kind::Edit, false, {80, 32, 120, 24}, u""},
    {Kind::Button, false, {216, 8, 80, 24}, u"查 找"},
    {Kind::Button, false, {216, 47, 80, 24}, u"打印"},
    {Kind::Group, false, {24, 88, 240, 240}, u"结果"},
    {Kind::Label, true, {19, 24, 56, 24}, u"姓名:"},
    {Kind::Edit, true, {88, 24, 82, 24}, u""},
    {Kind::Label, true, {19, 55, 56, 24}, u"身份证号:"},
    {Kind::Edit, true, {88, 56, 112, 24}, u""},
    {Kind::Label, true, {19, 88, 56, 24}, u"准考证号:"},
    {Kind::Edit, true, {88, 87, 82, 24}, u""},
    {Kind::Label, true, {16, 124, 60, 24}, u"考试时间:"},
    {Kind::Edit, true, {88, 124, 144, 24}, u""},
    {Kind::Label, true, {6, 159, 69, 24}, u"其他事项:"},
    {Kind::Edit, true, {88, 160, 82, 24}, u""},
    {Kind::Button, true, {64, 191, 120, 32}, u"保存修改", false},
};

// Translates a kind into the tool's own enum so that the two tables can be compared.
ControlKind programKind(Kind kind)
{
    switch (kind) {
    case Kind::Button:
        return ControlKind::PushButton;
    case Kind::Label:
        return ControlKind::Label;
    case Kind::Edit:
        return ControlKind::EditBox;
    case Kind::Group:
        return ControlKind::GroupBox;
    }
    return ControlKind::TopLevel;
}

}  // namespace

// Returns pointers that stay valid only as long as the window, which deletes its children.
std::vector<QLineEdit*> buildBareWindow(QWidget& window)
{
    std::vector<QLineEdit*> edits;
    window.setWindowTitle(QStringLiteral(u"准考证打印"));
    window.setFixedSize(kWindowSize);
    window.setFont(fontfaces::windowFont());
    window.move(kWindowPosition);
    QWidget* group = nullptr;
    for (const BareControl& control : kBareControls) {
        // The group's row has to come before the rows inside it: until then the pointer is null,
        // and a widget without a parent would become a window of its own.
        QWidget* parent = control.inGroup ? group : &window;
        const QString caption = QString::fromUtf16(control.caption);
        QWidget* widget = nullptr;
        switch (control.kind) {
        case Kind::Button:
            widget = new QPushButton(caption, parent);
            break;
        case Kind::Label:
            widget = new QLabel(caption, parent);
            break;
        case Kind::Edit:
            widget = new QLineEdit(caption, parent);
            edits.push_back(static_cast<QLineEdit*>(widget));
            break;
        case Kind::Group:
            // Kept in both variables: as the widget to place now and as the parent of the later
            // rows.
            widget = group = new QGroupBox(caption, parent);
            break;
        }
        widget->setGeometry(control.geometry);
        if (!control.enabled)
            widget->setEnabled(false);
    }
    return edits;
}

// Walks both tables side by side and collects the object names of the tool's controls that differ.
// Rows are matched by position, so one row missing in the middle also makes the rows after it
// differ.
QString bareWindowMismatch()
{
    const auto table = controlTable();
    QString mismatch;
    size_t bare = 0;
    for (const auto& control : table) {
        if (control.kind == ControlKind::PrinterComponent)
            continue;  // the printer has no widget
        // The bare table has run out while the tool still has a widget; the names gathered so far
        // give way to this message.
        if (bare >= std::size(kBareControls))
            return QStringLiteral("the tool has more widgets than the bare window");
        const BareControl& mine = kBareControls[bare++];
        // The captions are compared as string views, by their characters, since comparing the
        // pointers would only compare addresses.
        const bool same = programKind(mine.kind) == control.kind &&
                          mine.inGroup == (control.parent == Control::ResultGroup) &&
                          mine.geometry == control.geometry &&
                          std::u16string_view(mine.caption) == std::u16string_view(control.caption) &&
                          mine.enabled == control.enabledAtStart;
        if (!same)
            mismatch += QString::fromUtf16(control.objectName) + u' ';
    }
    // With the printer skipped, the tool's 17 rows leave 16 to match the 16 bare ones; a smaller
    // count means bare rows are left over.
    if (bare != std::size(kBareControls))
        mismatch += QStringLiteral("(the bare window has more widgets)");
    return mismatch;
}
