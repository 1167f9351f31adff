/*
 * Turns the save button on for an edit; a click shows the refusal message, then turns it off
 * again.
 */
#include "lookup/SaveGuard.h"

#include "platform/TextCodec.h"

const Text& SaveGuard::refusal() { return gbk<u"您无权修改数据！！！">(); }

SaveGuard::SaveGuard(WindowServices& window) : window_(window) {}

void SaveGuard::enable() { window_.setDisabled(Control::SaveButton, false); }

void SaveGuard::refuse()
{
    window_.messageBox(refusal());
    window_.setDisabled(Control::SaveButton, true);
}
