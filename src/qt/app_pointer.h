#pragma once

// The application-wide pointer: one shape over every window of the program, until the next call.

#include "editor/window_layer.h"

namespace vorlix {

// A shape other than Default replaces the current one; Default removes it.
void SetApplicationPointer(PointerShape shape);

}  // namespace vorlix
