/*
 * Constructs both dialogs with the main window's address, attaches them to it, and centres that
 * window before showing it.
 */
#include "app/qt/program.h"

#include <QApplication>

#include "app/qt/program_icon.h"
#include "app/qt/window_placement.h"

namespace vorlix {

Program::Program() : passwordDlg_(&mainForm_), aboutDlg_(&mainForm_) {
    QApplication::setWindowIcon(ProgramIcon());
    mainForm_.AttachDialogs(passwordDlg_, aboutDlg_);
}

void Program::Show() {
    CentreOnScreen(mainForm_);
    mainForm_.show();
}

}  // namespace vorlix
