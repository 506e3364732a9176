#pragma once

#include <QIcon>

namespace vorlix {

// The program's icon: the window icon of every window, and the picture in the About dialog.
QIcon ProgramIcon();

}  // namespace vorlix
