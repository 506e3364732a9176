#pragma once

// A dialog made from a template of the program's resources, created once, hidden, and shown
// modally over the whole program as often as needed: it keeps its controls' state between
// showings. OK (the default button, Enter) closes it with Ok once the dialog accepts what it holds;
// Cancel, Escape, the close box and the system menu with Cancel.

#include <windows.h>

#include <string_view>

#include "editor/window_layer.h"

namespace vorlix::win32 {

class DialogWindow {
public:
    virtual ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    HWND Handle() const noexcept { return dialog_; }
    void SetCaption(std::string_view caption);

protected:
    DialogWindow() = default;
    // Makes the dialog from its template; Initialise runs before this returns.
    void Create(HWND owner, int templateId);
    // Shows the dialog centred on the owner's monitor, with the keyboard focus on focus, until it
    // is closed.
    PromptResult ShowModal(HWND focus);

    virtual void Initialise() {}
    // OK was chosen: true closes the dialog with Ok, false keeps it open (the dialog has said why).
    virtual bool Accept() { return true; }
    // A message besides the closing commands; true when handled (result in DWLP_MSGRESULT).
    virtual bool Handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND dialog_ = nullptr;

private:
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HWND owner_ = nullptr;
    bool closed_ = false;
    PromptResult result_ = PromptResult::Cancel;
};

// The text of a dialog's control, as UTF-8; every wide copy of it is wiped.
std::string ControlText(HWND dialog, int id);
// Empties an edit field, overwriting its text first.
void ClearField(HWND dialog, int id);

}  // namespace vorlix::win32
