#pragma once

// How the program's windows are framed and placed.

#include <Qt>

class QWidget;

namespace vorlix {

// A dialog frame of fixed size: a title bar with a close box, no minimise or maximise box.
inline constexpr Qt::WindowFlags kFixedDialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
    Qt::MSWindowsFixedSizeDialogHint;

// Moves a top-level window so that its frame is centred on the screen it is on (the primary screen
// before it was first shown).
void CentreOnScreen(QWidget& window);

}  // namespace vorlix
