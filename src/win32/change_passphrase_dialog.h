#pragma once

// TChangePassphraseDlg: File > Change Passphrase... The new passphrase twice, in masked fields
// that are empty whenever it opens, and the strong protection box with its explanation.

#include <string>

#include "win32/dialog_window.h"

namespace vorlix::win32 {

class TChangePassphraseDlg : public DialogWindow {
public:
    explicit TChangePassphraseDlg(HWND owner);
    ~TChangePassphraseDlg() override;

    // Opens with empty fields and the box ticked as strong says.
    PromptResult Ask(bool strong);
    std::string Passphrase() const;
    std::string Repeated() const;
    bool Strong() const;
    void ClearFields();

protected:
    void Initialise() override;
};

}  // namespace vorlix::win32
