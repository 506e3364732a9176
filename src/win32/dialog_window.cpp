/*
 * Ties a dialog window to its C++ object and turns the dialog's messages into the state a modal
 * showing waits on. Create hands the object's address to the window, where the procedure finds it
 * again for later messages. ShowModal resets closed_ and result_ and runs a loop until the
 * procedure sets closed_; messages the procedure does not answer itself go to the virtual Handle.
 * Create must have succeeded before ShowModal is called.
 */
#include "win32/dialog_window.h"

#include <stdexcept>
#include <string>

#include "win32/app_pointer.h"
#include "win32/modal_loop.h"
#include "win32/wide_text.h"
#include "win32/window_placement.h"

namespace vorlix::win32 {

DialogWindow::~DialogWindow() {
    if (dialog_ != nullptr) {
        DestroyWindow(dialog_);
    }
}

void DialogWindow::Create(HWND owner, int templateId) {
    owner_ = owner;
    dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner,
                                 &DialogWindow::Procedure, reinterpret_cast<LPARAM>(this));
    if (dialog_ == nullptr) {
        throw std::runtime_error("A dialog of the program cannot be made");
    }
}

void DialogWindow::SetCaption(std::string_view caption) {
    SetWindowTextW(dialog_, Widen(caption).c_str());
}

PromptResult DialogWindow::ShowModal(HWND focus) {
    // The same window is shown repeatedly, so the last showing's closed_ would end the new loop at
    // once.
    closed_ = false;
    result_ = PromptResult::Cancel;
    CentreInWorkArea(dialog_, owner_);
    // Unlike a bare SetFocus, this message also lets the dialog manager keep the default button's
    // state in step with the focus.
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
    RunModal(dialog_, [this] { return closed_; });
    return result_;
}

bool DialogWindow::Handle(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return false;
}

INT_PTR CALLBACK DialogWindow::Procedure(HWND dialog, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogWindow*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // CreateDialogParamW has not returned yet, so Create has not assigned dialog_; Initialise
        // needs it to reach the controls.
        self->dialog_ = dialog;
        self->Initialise();
        return FALSE;  // the focus is set at each showing
    }
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, WM_SETFONT among them, come before WM_INITDIALOG has stored the object.
    if (self == nullptr) {
        return FALSE;
    }
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                // When Accept refuses, closed_ stays false and the modal loop goes on. Cancel
                // never asks Accept.
                if (LOWORD(wParam) == IDOK && !self->Accept()) {
                    return TRUE;
                }
                self->result_ = LOWORD(wParam) == IDOK ? PromptResult::Ok : PromptResult::Cancel;
                self->closed_ = true;
                return TRUE;
            }
            break;
        case WM_CLOSE:
            self->result_ = PromptResult::Cancel;
            self->closed_ = true;
            return TRUE;
        case WM_SETCURSOR:
            if (ApplyApplicationPointer(lParam)) {
                // A dialog procedure's return value only says that the message was handled; the
                // answer itself goes into DWLP_MSGRESULT.
                SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return self->Handle(message, wParam, lParam) ? TRUE : FALSE;
}

std::string ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int length = GetWindowTextLengthW(control);
    // One more for the terminating NUL: a text of 5 characters gets a buffer of 6, 5 are copied,
    // and the resize drops the NUL again. A failed or empty read gives an empty string.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    try {
        std::string utf8 = Narrow(text);
        WipeWide(text);
        return utf8;
    } catch (...) {
        WipeWide(text);
        throw;
    }
}

void ClearField(HWND dialog, int id) {
    HWND field = GetDlgItem(dialog, id);
    // Blanks of the same length first: the edit control writes a text that fits into the buffer
    // it has, so the old text is overwritten there before the buffer is given up.
    const int length = GetWindowTextLengthW(field);
    if (length > 0) {
        const std::wstring blank(static_cast<std::size_t>(length), L' ');
        SetWindowTextW(field, blank.c_str());
    }
    SetWindowTextW(field, L"");
}

}  // namespace vorlix::win32
