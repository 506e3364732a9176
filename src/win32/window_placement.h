#pragma once

// Sizes and places of the program's windows. Sizes are given in pixels at 96 dots per inch and
// scaled by the dpi of the monitor a window is on (the program is per-monitor aware). A window
// larger than its monitor's work area (high scaling, a small monitor) is shrunk to lie wholly
// inside it.

#include <windows.h>

namespace vorlix::win32 {

UINT DpiOf(HWND window);
int Scale(int pixelsAt96Dpi, UINT dpi);

// The outer size of a window whose client area is width by height pixels at 96 dpi.
SIZE OuterSizeForClient(HWND window, int width, int height);

// Gives the window the outer size (pixels at the window's dpi) and centres it in the work area
// of the monitor of reference (the primary one when reference is null), shrunk where larger.
void CentreInWorkArea(HWND window, HWND reference, SIZE outer);
// The same with the window's current size.
void CentreInWorkArea(HWND window, HWND reference);
// Moves the window's frame, and shrinks it where larger, to lie inside its monitor's work area.
void KeepInsideWorkArea(HWND window);
// The frame moved, and shrunk where larger, to lie inside the work area of the monitor nearest to
// it: one that is gone since the frame was kept gives way to one there is.
RECT InsideNearestWorkArea(const RECT& frame);

// Places a dialog's control at left, top with width by height, all in pixels at 96 dpi.
void PlaceControl(HWND dialog, int id, int left, int top, int width, int height);
// Moves a dialog's control to left, top (pixels at 96 dpi), keeping its size.
void MoveControl(HWND dialog, int id, int left, int top);
// Sizes a label to its one-line text in its font; returns its new width in pixels at 96 dpi.
int FitLabelToText(HWND dialog, int id);

}  // namespace vorlix::win32
