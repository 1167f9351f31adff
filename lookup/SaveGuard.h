#pragma once

#include "services/WindowServices.h"

// The save button: any edit of a result box enables it, but the register is
// never changed from the window, so a click only refuses.
class SaveGuard {
public:
    // "您无权修改数据！！！"
    static const Text& refusal();

    explicit SaveGuard(WindowServices& window);

    void enable();
    void refuse();

private:
    WindowServices& window_;
};
