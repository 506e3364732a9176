/*
 * Scales sizes from 96 dpi to a window's own dpi and keeps frames inside a monitor's work area.
 * Window moves follow one path: look up the work area, let Inside shrink and shift the frame, then
 * apply it without changing stacking order or activation. InsideNearestWorkArea only computes the
 * frame and moves nothing. Controls are scaled by their dialog's dpi and not clamped.
 */
#include "win32/window_placement.h"

#include <algorithm>
#include <string>

namespace vorlix::win32 {

namespace {

constexpr UINT kDesignDpi = 96;

RECT WorkAreaNear(HWND reference) {
    HMONITOR monitor = reference != nullptr
                           ? MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST)
                           : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) {
        RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return screen;
    }
    return info.rcWork;
}

RECT Inside(const RECT& area, RECT frame) {
    // The size is limited before the position, so that clamp's upper bound cannot fall below its
    // lower one. In an area from 0 to 1920, a frame from 1800 to 2200 keeps its width of 400 and
    // moves to 1520; one 2500 wide becomes 1920 wide at 0.
    const LONG width = std::min(frame.right - frame.left, area.right - area.left);
    const LONG height = std::min(frame.bottom - frame.top, area.bottom - area.top);
    const LONG left = std::clamp(frame.left, area.left, area.right - width);
    const LONG top = std::clamp(frame.top, area.top, area.bottom - height);
    return RECT{left, top, left + width, top + height};
}

RECT ControlRect(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

UINT DpiOf(HWND window) {
    const UINT dpi = window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem();
    // A dpi of 0 means the query failed; passing it on would scale every size to 0.
    return dpi != 0 ? dpi : kDesignDpi;
}

int Scale(int pixelsAt96Dpi, UINT dpi) {
    // MulDiv multiplies in 64 bits and rounds to the nearest: 15 at 120 dpi is 18.75 and gives 19.
    return MulDiv(pixelsAt96Dpi, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

SIZE OuterSizeForClient(HWND window, int width, int height) {
    const UINT dpi = DpiOf(window);
    RECT rect{0, 0, Scale(width, dpi), Scale(height, dpi)};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    // Borders and caption push left and top below zero, so the outer size is the difference of the
    // edges, not right and bottom alone.
    AdjustWindowRectExForDpi(&rect, style, GetMenu(window) != nullptr, exStyle, dpi);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void CentreInWorkArea(HWND window, HWND reference, SIZE outer) {
    const RECT area = WorkAreaNear(reference);
    // For a window larger than the area this offset is negative, and Inside brings the frame back
    // to the area's edge.
    const LONG left = area.left + (area.right - area.left - outer.cx) / 2;
    const LONG top = area.top + (area.bottom - area.top - outer.cy) / 2;
    const RECT frame = Inside(area, RECT{left, top, left + outer.cx, top + outer.cy});
    SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreInWorkArea(HWND window, HWND reference) {
    RECT frame{};
    GetWindowRect(window, &frame);
    CentreInWorkArea(window, reference, SIZE{frame.right - frame.left, frame.bottom - frame.top});
}

void KeepInsideWorkArea(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const RECT inside = Inside(WorkAreaNear(window), frame);
    SetWindowPos(window, nullptr, inside.left, inside.top, inside.right - inside.left,
                 inside.bottom - inside.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT InsideNearestWorkArea(const RECT& frame) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &info)) {
        return Inside(WorkAreaNear(nullptr), frame);
    }
    return Inside(info.rcWork, frame);
}

void PlaceControl(HWND dialog, int id, int left, int top, int width, int height) {
    const UINT dpi = DpiOf(dialog);
    SetWindowPos(GetDlgItem(dialog, id), nullptr, Scale(left, dpi), Scale(top, dpi),
                 Scale(width, dpi), Scale(height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveControl(HWND dialog, int id, int left, int top) {
    const UINT dpi = DpiOf(dialog);
    SetWindowPos(GetDlgItem(dialog, id), nullptr, Scale(left, dpi), Scale(top, dpi), 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

int FitLabelToText(HWND dialog, int id) {
    HWND label = GetDlgItem(dialog, id);
    const int length = GetWindowTextLengthW(label);
    // The extra character is room for the terminator that GetWindowTextW writes; the resize below
    // drops it again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(label, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    HDC dc = GetDC(label);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    // A fresh device context holds the system font, so the label's own must be selected before
    // measuring. The old one goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), length, &extent);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    const RECT rect = ControlRect(dialog, label);
    SetWindowPos(label, nullptr, 0, 0, extent.cx, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    const UINT dpi = DpiOf(dialog);
    // The inverse of Scale, so callers can lay out further controls in 96 dpi units: 150 pixels at
    // 144 dpi return 100.
    return MulDiv(extent.cx, static_cast<int>(kDesignDpi), static_cast<int>(dpi));
}

}  // namespace vorlix::win32
