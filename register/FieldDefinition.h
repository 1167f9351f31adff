#pragma once

#include "platform/Text.h"

enum class FieldKind : int {
    None = 0,
    Text = 10,
};

// The definition of one field of a record store's layout. A new one has no
// name, no kind and the default width of 20 bytes; callers rely on that default.
struct FieldDefinition {
    Text name;
    FieldKind kind = FieldKind::None;
    int width = 20;  // the most bytes a value of this field holds
};
