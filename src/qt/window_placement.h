#pragma once

// How the program's windows are framed and placed. Sizes and places are those of the outer frame,
// the window manager's title bar and borders included; the window manager tells the frame only once
// a window is on the screen, so a placement is made again when the frame first becomes known. On a
// screen too small for a window (high scaling, a small monitor) the window is shrunk and placed to
// lie wholly inside the screen's available area.

#include <QRect>
#include <QSize>
#include <Qt>

class QWidget;

namespace vorlix {

// A dialog frame of fixed size: a title bar with a close box, no minimise or maximise box.
inline constexpr Qt::WindowFlags kFixedDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
    Qt::MSWindowsFixedSizeDialogHint;

// The frame of outer size outer centred in the available area, shrunk to the area where larger.
QRect CentredFrame(const QRect& available, QSize outer);
// frame moved, and shrunk where larger, to lie wholly inside the available area.
QRect FrameInside(const QRect& available, const QRect& frame);

// Centres the window's frame on the screen it is on (the primary screen before it was first shown),
// with the outer size outer where one is given. A window of fixed size keeps its size.
void CentreOnScreen(QWidget& window, QSize outer = {});
// Keeps the frame where the window was moved to, as far as it lies inside the screen's available
// area, and moves it inside where it does not.
void KeepInsideScreen(QWidget& window);

}  // namespace vorlix
