/*
 * Holds the window's layout as constant data and gives it out whole or one row at a time.
 * MainWindow walks the span once to create, place and connect its widgets, so the order of the
 * rows is also the order of creation: a group box has to stand above the controls that name it as
 * parent.
 */
#include "app/ControlTable.h"

#include <algorithm>

namespace {

using enum Control;
using enum ControlKind;
using enum Handler;

// Listed in Tab order: the search box first, so that a desk can work from the
// keyboard; then its button, printing, and the result boxes.
constexpr ControlRow kControls[] = {
    {SearchLabel, u"标签1", Label, Window, {24, 32, 56, 24}, u"身份证号=", true, None},
    {SearchBox, u"编辑框1", EditBox, Window, {80, 32, 120, 24}, u"", true, None},
    {SearchButton, u"按钮1", PushButton, Window, {216, 8, 80, 24}, u"查 找", true, Lookup},
    {PrintButton, u"按钮_打印", PushButton, Window, {216, 47, 80, 24}, u"打印", true, PrintTicket},
    {ResultGroup, u"分组框1", GroupBox, Window, {24, 88, 240, 240}, u"结果", true, None},
    {NameLabel, u"标签2", Label, ResultGroup, {19, 24, 56, 24}, u"姓名:", true, None},
    {NameBox, u"编辑框_姓名", EditBox, ResultGroup, {88, 24, 82, 24}, u"", true, EnableSave},
    {IdNumberLabel, u"标签5", Label, ResultGroup, {19, 55, 56, 24}, u"身份证号:", true, None},
    {IdNumberBox, u"编辑框_身份证号码", EditBox, ResultGroup, {88, 56, 112, 24}, u"", true, EnableSave},
    {AdmissionNumberLabel, u"标签3", Label, ResultGroup, {19, 88, 56, 24}, u"准考证号:", true, None},
    {AdmissionNumberBox, u"编辑框_准考证号", EditBox, ResultGroup, {88, 87, 82, 24}, u"", true, EnableSave},
    {ExamTimeLabel, u"标签4", Label, ResultGroup, {16, 124, 60, 24}, u"考试时间:", true, None},
    {ExamTimeBox, u"编辑框_考试时间", EditBox, ResultGroup, {88, 124, 144, 24}, u"", true, EnableSave},
    {RemarksLabel, u"标签6", Label, ResultGroup, {6, 159, 69, 24}, u"其他事项:", true, None},
    {RemarksBox, u"编辑框_其他事项", EditBox, ResultGroup, {88, 160, 82, 24}, u"", true, EnableSave},
    {SaveButton, u"按钮2", PushButton, ResultGroup, {64, 191, 120, 32}, u"保存修改", false, RefuseSave},
    {Printer, u"打印机1", PrinterComponent, Window, {}, u"", true, None},
};

}  // namespace

// Positions count from the parent's corner: NameBox at (88, 24) inside ResultGroup at (24, 88)
// lies at (112, 112) in the window.
std::span<const ControlRow> controlTable() { return kControls; }

// Searches the rows from the top by id. The control must have a row: Control::Window has none, so
// it is not to be asked for here.
const ControlRow& controlRow(Control control)
{
    return *std::find_if(std::begin(kControls), std::end(kControls),
                         [control](const ControlRow& row) { return row.id == control; });
}
