#pragma once

// The system's modeless find dialog (FindTextW): search direction down, with the match-case box,
// the whole-word box and the direction group hidden, so it shows the search text (at most 255
// characters) with Find Next and Cancel. It reports Find Next and its closing to its owner with
// the registered FINDMSGSTRING message; the message loop must give it its keys through
// IsDialogMessage.

#include <windows.h>
#include <commdlg.h>

#include <optional>
#include <string>

namespace vorlix::win32 {

class FindDialog {
public:
    enum class Event { None, FindNext, Closed };

    FindDialog();
    FindDialog(const FindDialog&) = delete;
    FindDialog& operator=(const FindDialog&) = delete;

    // The message the dialog sends its owner.
    static UINT Message();
    // What a message of Message() tells; Closed also forgets the dialog's window.
    Event Interpret(LPARAM findReplace);

    bool IsOpen() const noexcept { return dialog_ != nullptr; }
    HWND Handle() const noexcept { return dialog_; }
    // Where the dialog's top-left corner goes, in screen pixels: at once when it is open, else
    // when it next opens.
    void SetPosition(POINT topLeft);
    // Opens the dialog, or brings it to the front with the keyboard focus in the search text.
    void ShowOrRaise(HWND owner);
    void FocusSearchText();
    // The search text as the last Find Next left it (UTF-8).
    std::string SearchText() const;

private:
    static UINT_PTR CALLBACK Hook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Place();

    FINDREPLACEW request_{};
    // Room for twice the 255 characters: the length field is read as bytes by some systems and
    // as characters by others; the field itself is limited to 255 either way.
    wchar_t text_[512] = {};
    HWND dialog_ = nullptr;
    std::optional<POINT> position_;
};

}  // namespace vorlix::win32
