#include "lookup/SaveGuard.h"

SaveGuard::SaveGuard(WindowServices& window) : window_(window) {}

void SaveGuard::enable() { window_.setDisabled(Control::按钮2, false); }

void SaveGuard::refuse()
{
    window_.messageBox(kRefusal);
    window_.setDisabled(Control::按钮2, true);
}
