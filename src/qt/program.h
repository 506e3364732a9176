#pragma once

// The windows of a run, created in the program's start order: the main window (whose creation runs
// FormCreate), then the passphrase dialog, then the About dialog. Both dialogs are created hidden
// and live as long as the main window.

#include "qt/about_dialog.h"
#include "qt/alt_chord_filter.h"
#include "qt/main_window.h"
#include "qt/password_dialog.h"

namespace vorlix {

class Program {
public:
    Program();

    // Shows the main window, which centres itself on the screen. Its Timer1 ticks once the event
    // loop runs.
    void Show();

    MainWindow& MainForm() noexcept { return mainForm_; }
    TPasswordDlg& PasswordDlg() noexcept { return passwordDlg_; }
    TQelAboutDialog& QelAboutDialog() noexcept { return aboutDlg_; }

private:
    AltChordFilter altChords_;  // before the windows, so it outlives them
    MainWindow mainForm_;
    TPasswordDlg passwordDlg_;
    TQelAboutDialog aboutDlg_;
};

}  // namespace vorlix
