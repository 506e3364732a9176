#pragma once

// The main window of the bare Win32 programs the Windows editor is timed against: the frame the
// editor shows, with its menu bar of File, Edit and About, clipping its children.

#include <windows.h>

namespace vorlix::bench {

// Registers a window class of procedure named className and makes a main window of it, width by
// height (CW_USEDEFAULT for the system's choice); nullptr when the system refuses the window.
inline HWND MakeBareMainWindow(HINSTANCE instance, WNDPROC procedure, const wchar_t* className,
                               const wchar_t* caption, int width, int height) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), L"&File");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), L"&Edit");
    AppendMenuW(menu, MF_STRING, 1, L"&About");
    return CreateWindowExW(0, className, caption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr, menu, instance,
                           nullptr);
}

}  // namespace vorlix::bench
