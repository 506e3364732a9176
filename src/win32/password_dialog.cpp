/*
 * Lays out one long-lived passphrase dialog in code, around the width of its prompt line.
 * SetPrompt sets the text first, measures it, and has PlaceControls size the window and move the
 * field and buttons to match. The typed text is held in the field itself, where Ask selects it,
 * Passphrase reads it and ClearPassphrase removes it.
 */
#include "win32/password_dialog.h"

#include <algorithm>

#include "win32/resource_ids.h"
#include "win32/wide_text.h"
#include "win32/window_placement.h"

namespace vorlix::win32 {

namespace {

constexpr int kClientWidth = 233;
constexpr int kClientHeight = 93;
constexpr int kMargin = 8;

}  // namespace

void MaskPassphraseField(HWND dialog, int id) {
    SendDlgItemMessageW(dialog, id, EM_SETPASSWORDCHAR, L'*', 0);
    SendDlgItemMessageW(dialog, id, EM_SETLIMITTEXT, 0, 0);  // 0: as long as the system allows
}

TPasswordDlg::TPasswordDlg(HWND owner) {
    Create(owner, IDD_PASSWORD);
}

TPasswordDlg::~TPasswordDlg() {
    if (dialog_ != nullptr) {
        ClearField(dialog_, IDC_PASSWORD_FIELD);
    }
}

void TPasswordDlg::Initialise() {
    MaskPassphraseField(dialog_, IDC_PASSWORD_FIELD);
    MoveControl(dialog_, IDC_PASSWORD_LABEL, kMargin, 9);
    FitLabelToText(dialog_, IDC_PASSWORD_LABEL);
    PlaceControls(kClientWidth);
}

void TPasswordDlg::SetPrompt(std::string_view line) {
    SetDlgItemTextW(dialog_, IDC_PASSWORD_LABEL, Widen(line).c_str());
    const int labelWidth = FitLabelToText(dialog_, IDC_PASSWORD_LABEL);
    // A label 300 wide makes the client area 8 + 300 + 8 = 316 wide; one 200 wide needs only 216,
    // so the 233 holds.
    PlaceControls(std::max(kClientWidth, kMargin + labelWidth + kMargin));
}

std::string TPasswordDlg::Prompt() const {
    return ControlText(dialog_, IDC_PASSWORD_LABEL);
}

void TPasswordDlg::PlaceControls(int clientWidth) {
    const SIZE outer = OuterSizeForClient(dialog_, clientWidth, kClientHeight);
    SetWindowPos(dialog_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceControl(dialog_, IDC_PASSWORD_FIELD, kMargin, 27, clientWidth - 2 * kMargin, 21);
    // The buttons follow the right edge: at a width of 233 they start at 70 and 150, with 5
    // between them and the margin of 8 after the second.
    PlaceControl(dialog_, IDOK, clientWidth - 163, 59, 75, 25);
    PlaceControl(dialog_, IDCANCEL, clientWidth - 83, 59, 75, 25);
}

PromptResult TPasswordDlg::Ask() {
    HWND field = GetDlgItem(dialog_, IDC_PASSWORD_FIELD);
    // Typing replaces the previous entry; Enter alone tries it again.
    SendMessageW(field, EM_SETSEL, 0, -1);
    return ShowModal(field);
}

std::string TPasswordDlg::Passphrase() const {
    return ControlText(dialog_, IDC_PASSWORD_FIELD);
}

void TPasswordDlg::ClearPassphrase() {
    ClearField(dialog_, IDC_PASSWORD_FIELD);
}

}  // namespace vorlix::win32
