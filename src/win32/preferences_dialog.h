#pragma once

// TPreferencesDlg: Edit > Preferences..., the settings a user chooses (editor/editor_settings.h):
// whether the clipboard is cleared a while after a copy and after how many seconds, after how many
// idle minutes the document locks (0: never), and whether it locks with the screen. Each number
// steps by its arrows and the Up and Down keys within its range; OK refuses a number typed outside
// it, with a box that says the range.

#include "editor/editor_settings.h"
#include "win32/dialog_window.h"

namespace vorlix::win32 {

class TPreferencesDlg : public DialogWindow {
public:
    explicit TPreferencesDlg(HWND owner);

    // Shows settings; on OK the chosen values are in settings and true is returned, on Cancel
    // settings is left as it was.
    bool Ask(EditorSettings& settings);

protected:
    void Initialise() override;
    bool Accept() override;
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowClearSecondsEnabled();
    void ShowNumber(int field, int value);
    void ShowIdleUnit();

    // The numbers as OK took them.
    int clearSeconds_ = 0;
    int idleMinutes_ = 0;
};

}  // namespace vorlix::win32
