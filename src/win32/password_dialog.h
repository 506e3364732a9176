#pragma once

// TPasswordDlg: the modal passphrase dialog. A prompt line, a masked field ("*", no length
// limit), OK (default) and Cancel. Created once; the field keeps its text between showings, so
// after a wrong passphrase the previous entry is there again, selected.

#include <string>
#include <string_view>

#include "win32/dialog_window.h"

namespace vorlix::win32 {

class TPasswordDlg : public DialogWindow {
public:
    explicit TPasswordDlg(HWND owner);
    ~TPasswordDlg() override;

    // The prompt line stays whole: where the font makes it wider than the dialog, the dialog
    // grows to hold it.
    void SetPrompt(std::string_view line);
    // The prompt line shown.
    std::string Prompt() const;
    PromptResult Ask();
    std::string Passphrase() const;
    // Empties the field: the next showing starts with nothing typed.
    void ClearPassphrase();

protected:
    void Initialise() override;

private:
    void PlaceControls(int clientWidth);
};

// Shows each character of a passphrase field as "*" and lifts its length limit.
void MaskPassphraseField(HWND dialog, int id);

}  // namespace vorlix::win32
