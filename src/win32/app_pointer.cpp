/*
 * Keeps one pointer shape in a variable that the program's windows share, and turns it into a
 * system cursor both when it is set and when a window passes on its WM_SETCURSOR.
 */
#include "win32/app_pointer.h"

namespace vorlix::win32 {

namespace {

PointerShape gShape = PointerShape::Default;

HCURSOR CursorOf(PointerShape shape) {
    switch (shape) {
        case PointerShape::HourGlass:
            return LoadCursorW(nullptr, IDC_WAIT);
        case PointerShape::HandPoint:
            return LoadCursorW(nullptr, IDC_HAND);
        case PointerShape::Default:
            break;
    }
    // Default breaks out to here, and so does a value that no case names.
    return LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace

void SetApplicationPointer(PointerShape shape) {
    gShape = shape;
    SetCursor(CursorOf(shape));
}

PointerShape ApplicationPointer() noexcept {
    return gShape;
}

bool ApplyApplicationPointer(LPARAM setCursorLParam) {
    // Borders and the title bar keep their own shapes, as every window's do.
    if (gShape == PointerShape::Default || LOWORD(setCursorLParam) != HTCLIENT) {
        return false;
    }
    SetCursor(CursorOf(gShape));
    return true;
}

}  // namespace vorlix::win32
