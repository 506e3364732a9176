#include "app/qt/program.h"

#include "app/qt/window_placement.h"

namespace vorlix {

Program::Program() : passwordDlg_(&mainForm_), aboutDlg_(&mainForm_) {
    mainForm_.AttachDialogs(passwordDlg_, aboutDlg_);
}

void Program::Show() {
    CentreOnScreen(mainForm_);
    mainForm_.show();
}

}  // namespace vorlix
