#include "app/ControlTable.h"

namespace {

using enum Control;
using enum ControlKind;
using enum Handler;

constexpr ControlSpec kControls[] = {
    {按钮1, u"按钮1", PushButton, 窗口, {216, 8, 80, 24}, "查 找", true, Lookup},
    {标签1, u"标签1", Label, 窗口, {24, 32, 56, 24}, "身份证号=", true, None},
    {编辑框1, u"编辑框1", EditBox, 窗口, {80, 32, 120, 24}, "", true, None},
    {按钮_打印, u"按钮_打印", PushButton, 窗口, {216, 47, 80, 24}, "打印", true, PrintTicket},
    {分组框1, u"分组框1", GroupBox, 窗口, {24, 88, 240, 240}, "结果", true, None},
    {标签2, u"标签2", Label, 分组框1, {19, 24, 56, 24}, "姓名:", true, None},
    {编辑框_姓名, u"编辑框_姓名", EditBox, 分组框1, {88, 24, 82, 24}, "", true, EnableSave},
    {标签5, u"标签5", Label, 分组框1, {19, 55, 56, 24}, "身份证号:", true, None},
    {编辑框_身份证号码, u"编辑框_身份证号码", EditBox, 分组框1, {88, 56, 112, 24}, "", true, EnableSave},
    {标签3, u"标签3", Label, 分组框1, {19, 88, 56, 24}, "准考证号:", true, None},
    {编辑框_准考证号, u"编辑框_准考证号", EditBox, 分组框1, {88, 87, 82, 24}, "", true, EnableSave},
    {标签4, u"标签4", Label, 分组框1, {16, 124, 60, 24}, "考试时间:", true, None},
    {编辑框_考试时间, u"编辑框_考试时间", EditBox, 分组框1, {88, 124, 144, 24}, "", true, EnableSave},
    {标签6, u"标签6", Label, 分组框1, {6, 159, 69, 24}, "其他事项:", true, None},
    {编辑框_其他事项, u"编辑框_其他事项", EditBox, 分组框1, {88, 160, 82, 24}, "", true, EnableSave},
    {按钮2, u"按钮2", PushButton, 分组框1, {64, 191, 120, 32}, "保存修改", false, RefuseSave},
    {打印机1, u"打印机1", Printer, 窗口, {}, "", true, None},
};

}  // namespace

std::span<const ControlSpec> controlTable() { return kControls; }
