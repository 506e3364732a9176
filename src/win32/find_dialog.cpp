/*
 * Drives the system's find dialog through one FINDREPLACEW that lives as long as the object. The
 * dialog writes the search text and its flags into that structure and sends its address to the
 * owner, which passes it to Interpret to learn what happened. The hook records the window and
 * places it while it is being created. The structure must stay at its address while the dialog is
 * open.
 */
#include "win32/find_dialog.h"

#include <dlgs.h>

#include <stdexcept>

#include "win32/app_pointer.h"
#include "win32/wide_text.h"
#include "win32/window_placement.h"

namespace vorlix::win32 {

namespace {

constexpr int kMaxSearchLength = 255;

}  // namespace

FindDialog::FindDialog() {
    request_.lStructSize = sizeof request_;
    request_.Flags = FR_DOWN | FR_HIDEUPDOWN | FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD | FR_ENABLEHOOK;
    request_.lpstrFindWhat = text_;
    // In bytes: (255 + 1) * 2 = 512. Taken as a count of characters, 512 still matches the size of
    // text_.
    request_.wFindWhatLen = (kMaxSearchLength + 1) * sizeof(wchar_t);
    request_.lpfnHook = &FindDialog::Hook;
    request_.lCustData = reinterpret_cast<LPARAM>(this);
}

UINT FindDialog::Message() {
    static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

FindDialog::Event FindDialog::Interpret(LPARAM findReplace) {
    const auto* request = reinterpret_cast<const FINDREPLACEW*>(findReplace);
    // The registered message is shared by find and replace dialogs, so the address tells whether
    // this object's dialog sent it.
    if (request != &request_) {
        return Event::None;
    }
    if ((request->Flags & FR_DIALOGTERM) != 0) {
        // The next ShowOrRaise then makes a new dialog instead of raising a window that is gone.
        dialog_ = nullptr;
        return Event::Closed;
    }
    return (request->Flags & FR_FINDNEXT) != 0 ? Event::FindNext : Event::None;
}

void FindDialog::SetPosition(POINT topLeft) {
    position_ = topLeft;
    if (dialog_ != nullptr) {
        Place();
    }
}

void FindDialog::Place() {
    if (!position_) {
        return;
    }
    SetWindowPos(dialog_, nullptr, position_->x, position_->y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    KeepInsideWorkArea(dialog_);
}

void FindDialog::ShowOrRaise(HWND owner) {
    if (dialog_ == nullptr) {
        request_.hwndOwner = owner;
        // request_ is used again for each opening; flags left by the previous dialog must not be
        // read as events of the new one.
        request_.Flags &= ~static_cast<DWORD>(FR_FINDNEXT | FR_DIALOGTERM);
        dialog_ = FindTextW(&request_);
        if (dialog_ == nullptr) {
            throw std::runtime_error("The find dialog cannot be opened");
        }
    }
    ShowWindow(dialog_, SW_SHOW);
    SetWindowPos(dialog_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    FocusSearchText();
}

void FindDialog::FocusSearchText() {
    if (dialog_ == nullptr) {
        return;
    }
    SetActiveWindow(dialog_);
    HWND field = GetDlgItem(dialog_, edt1);
    SetFocus(field);
    // From 0 to -1 selects the whole text, so typing replaces the last search.
    SendMessageW(field, EM_SETSEL, 0, -1);
}

std::string FindDialog::SearchText() const {
    return Narrow(text_);
}

UINT_PTR CALLBACK FindDialog::Hook(HWND dialog, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // For this hook, lParam of WM_INITDIALOG points to the FINDREPLACEW, whose lCustData
            // the constructor set to the object.
            auto* self = reinterpret_cast<FindDialog*>(
                reinterpret_cast<const FINDREPLACEW*>(lParam)->lCustData);
            SendDlgItemMessageW(dialog, edt1, EM_LIMITTEXT, kMaxSearchLength, 0);
            // Set before Place, which moves dialog_, because FindTextW has not returned the handle
            // yet.
            self->dialog_ = dialog;
            self->Place();
            return TRUE;  // show the dialog
        }
        case WM_SETCURSOR:
            if (ApplyApplicationPointer(lParam)) {
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace vorlix::win32
