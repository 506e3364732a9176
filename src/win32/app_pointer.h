#pragma once

// The application-wide pointer shape. While it is not Default it holds over every window of the
// program: each window answers WM_SETCURSOR with it, and setting it shows it at once, also in the
// middle of a long command that handles no messages.

#include <windows.h>

#include "editor/window_layer.h"

namespace vorlix::win32 {

void SetApplicationPointer(PointerShape shape);
PointerShape ApplicationPointer() noexcept;

// For a window's WM_SETCURSOR: sets the application-wide shape and returns true when one is in
// force over the client area; false leaves the pointer to the window's own handling.
bool ApplyApplicationPointer(LPARAM setCursorLParam);

}  // namespace vorlix::win32
