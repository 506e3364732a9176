/*
 * Asks for a passphrase typed twice and a yes-or-no choice, on top of the modal dialog of
 * DialogWindow. The constructor makes the window, Ask shows it, and the getters read straight from
 * the controls, so they must be called before ClearFields.
 */
#include "win32/change_passphrase_dialog.h"

#include "editor/texts.h"
#include "win32/password_dialog.h"
#include "win32/resource_ids.h"
#include "win32/wide_text.h"

namespace vorlix::win32 {

TChangePassphraseDlg::TChangePassphraseDlg(HWND owner) {
    // Create runs Initialise from within this constructor. The override here is reached because
    // the object is already a TChangePassphraseDlg; an override in a class derived from it would
    // not be.
    Create(owner, IDD_CHANGE_PASSPHRASE);
}

TChangePassphraseDlg::~TChangePassphraseDlg() {
    // The window still exists here: the base destructor, which destroys it, runs after this body.
    if (dialog_ != nullptr) {
        ClearFields();
    }
}

void TChangePassphraseDlg::Initialise() {
    // The texts come from the program's texts, not from the template, so they are written once.
    SetCaption(texts::kChangePassphraseCaption);
    SetDlgItemTextW(dialog_, IDC_NEW_LABEL, Widen(texts::kNewPassphraseLabel).c_str());
    SetDlgItemTextW(dialog_, IDC_REPEAT_LABEL, Widen(texts::kRepeatPassphraseLabel).c_str());
    SetDlgItemTextW(dialog_, IDC_STRONG, Widen(texts::kStrongProtection).c_str());
    SetDlgItemTextW(dialog_, IDC_STRONG_EXPLAINED,
                    Widen(texts::kStrongProtectionExplained).c_str());
    MaskPassphraseField(dialog_, IDC_NEW_FIELD);
    MaskPassphraseField(dialog_, IDC_REPEAT_FIELD);
}

PromptResult TChangePassphraseDlg::Ask(bool strong) {
    ClearFields();
    CheckDlgButton(dialog_, IDC_STRONG, strong ? BST_CHECKED : BST_UNCHECKED);
    return ShowModal(GetDlgItem(dialog_, IDC_NEW_FIELD));
}

std::string TChangePassphraseDlg::Passphrase() const {
    return ControlText(dialog_, IDC_NEW_FIELD);
}

std::string TChangePassphraseDlg::Repeated() const {
    return ControlText(dialog_, IDC_REPEAT_FIELD);
}

bool TChangePassphraseDlg::Strong() const {
    return IsDlgButtonChecked(dialog_, IDC_STRONG) == BST_CHECKED;
}

void TChangePassphraseDlg::ClearFields() {
    ClearField(dialog_, IDC_NEW_FIELD);
    ClearField(dialog_, IDC_REPEAT_FIELD);
}

}  // namespace vorlix::win32
