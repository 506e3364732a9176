/*
 * Once the windows exist, sets the icon, style and event filter for the whole application, then
 * hands the main window its dialogs.
 */
#include "qt/program.h"

#include <QApplication>

#include "qt/program_icon.h"
#include "qt/program_style.h"

namespace vorlix {

Program::Program() : passwordDlg_(&mainForm_), aboutDlg_(&mainForm_) {
    QApplication::setWindowIcon(ProgramIcon());
    UseProgramStyle();
    QCoreApplication::instance()->installEventFilter(&altChords_);
    mainForm_.AttachDialogs(passwordDlg_, aboutDlg_);
}

void Program::Show() {
    mainForm_.show();
}

}  // namespace vorlix
