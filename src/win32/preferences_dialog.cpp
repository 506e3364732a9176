/*
 * Carries the settings into the dialog's controls and back, and holds the two numbers to their
 * ranges on the way. Ask fills the controls and shows the dialog; Accept reads the number fields
 * through FieldNumber into clearSeconds_ and idleMinutes_, and Ask copies those to the caller's
 * settings only after an Ok. Meanwhile Handle answers the tick box, the arrows and changes of the
 * idle field. The text in a field is the number throughout, whatever position the spin control
 * holds.
 */
#include "win32/preferences_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "editor/texts.h"
#include "win32/message_boxes.h"
#include "win32/resource_ids.h"
#include "win32/test_log.h"
#include "win32/wide_text.h"

namespace vorlix::win32 {

namespace {

constexpr wchar_t kNever[] = L"never";

// One number of the dialog: its edit field, the arrows beside it and the range for both. A low of
// 0 also lets the field hold the word "never".
struct NumberField {
    int field;
    int spin;
    int low;
    int high;
    const char* outOfRange;  // the box's text for a number outside [low, high]
};

constexpr NumberField kClearSeconds{
    IDC_PREF_SECONDS, IDC_PREF_SECONDS_SPIN, kMinimumClearSeconds, kMaximumClearSeconds,
    "The seconds until the clipboard is cleared are a whole number from 1 to 3600."};
constexpr NumberField kIdleMinutes{
    IDC_PREF_IDLE, IDC_PREF_IDLE_SPIN, 0, kMaximumLockIdleMinutes,
    "The idle minutes before the lock are a whole number from 0 (never) to 1440."};

// The field's text without the spaces at either end. At most 31 characters are read, since the
// array's last place takes the closing NUL.
std::wstring FieldText(HWND dialog, int id) {
    wchar_t text[32] = {};
    GetDlgItemTextW(dialog, id, text, static_cast<int>(std::size(text)));
    std::wstring_view view(text);
    while (!view.empty() && view.front() == L' ') {
        view.remove_prefix(1);
    }
    while (!view.empty() && view.back() == L' ') {
        view.remove_suffix(1);
    }
    return std::wstring(view);
}

// The number a field shows when it lies in the field's range; "never" is 0 where 0 is allowed.
std::optional<int> FieldNumber(HWND dialog, const NumberField& number) {
    const std::wstring text = FieldText(dialog, number.field);
    if (number.low == 0 && text == kNever) {
        return 0;
    }
    std::string digits;
    for (const wchar_t character : text) {
        // A sign, or a space between digits, refuses the whole entry; leading zeros pass, so "007"
        // is 7.
        if (character < L'0' || character > L'9') {
            return std::nullopt;
        }
        digits += static_cast<char>(character);
    }
    int value = 0;
    // A number too large for an int comes back in error and is refused like one outside the range.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < number.low || value > number.high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

TPreferencesDlg::TPreferencesDlg(HWND owner) {
    Create(owner, IDD_PREFERENCES);
}

void TPreferencesDlg::Initialise() {
    for (const NumberField* number : {&kClearSeconds, &kIdleMinutes}) {
        SendDlgItemMessageW(dialog_, number->spin, UDM_SETRANGE32, number->low, number->high);
        // Eight characters leave room for "never" and for the four digits of either maximum. The
        // limit binds typing, not the texts that ShowNumber sets.
        SendDlgItemMessageW(dialog_, number->field, EM_SETLIMITTEXT, 8, 0);
    }
}

bool TPreferencesDlg::Ask(EditorSettings& settings) {
    CheckDlgButton(dialog_, IDC_PREF_CLEAR,
                   settings.clearClipboardAfterCopy ? BST_CHECKED : BST_UNCHECKED);
    ShowNumber(IDC_PREF_SECONDS, settings.clearClipboardSeconds);
    ShowNumber(IDC_PREF_IDLE, settings.lockIdleMinutes);
    CheckDlgButton(dialog_, IDC_PREF_WITH_SCREEN,
                   settings.lockWithScreen ? BST_CHECKED : BST_UNCHECKED);
    // Has to follow the setting of the tick box, whose state it reads.
    ShowClearSecondsEnabled();
    // The values to fall back on: when Accept passes over an unreadable number of seconds, these
    // are what Ask hands back.
    clearSeconds_ = settings.clearClipboardSeconds;
    idleMinutes_ = settings.lockIdleMinutes;
    if (ShowModal(GetDlgItem(dialog_, IDC_PREF_CLEAR)) != PromptResult::Ok) {
        return false;
    }
    settings.clearClipboardAfterCopy = IsDlgButtonChecked(dialog_, IDC_PREF_CLEAR) == BST_CHECKED;
    settings.clearClipboardSeconds = clearSeconds_;
    settings.lockIdleMinutes = idleMinutes_;
    settings.lockWithScreen = IsDlgButtonChecked(dialog_, IDC_PREF_WITH_SCREEN) == BST_CHECKED;
    return true;
}

// Takes both numbers or neither: nothing is stored before both have been judged. A refusal shows
// the range, moves the focus to the refused field and returns false.
bool TPreferencesDlg::Accept() {
    const bool clearing = IsDlgButtonChecked(dialog_, IDC_PREF_CLEAR) == BST_CHECKED;
    const std::optional<int> seconds = FieldNumber(dialog_, kClearSeconds);
    const std::optional<int> minutes = FieldNumber(dialog_, kIdleMinutes);
    // The seconds count only with the box ticked; without it, a number that is no good keeps the
    // seconds as they were.
    const NumberField* refused = clearing && !seconds ? &kClearSeconds
                                 : !minutes           ? &kIdleMinutes
                                                      : nullptr;
    if (refused != nullptr) {
        LogForTests("message", refused->outOfRange);
        ShowMessageBox(dialog_, texts::kTitle, refused->outOfRange);
        // Unlike a plain SetFocus, this message lets the dialog manager keep the default button
        // right and select the field's text.
        SendMessageW(dialog_, WM_NEXTDLGCTL,
                     reinterpret_cast<WPARAM>(GetDlgItem(dialog_, refused->field)), TRUE);
        return false;
    }
    // Empty at this point only when the clearing box is not ticked.
    if (seconds) {
        clearSeconds_ = *seconds;
    }
    // Holds a value here, since a missing one has led to a refusal above.
    idleMinutes_ = *minutes;
    return true;
}

bool TPreferencesDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        if (LOWORD(wParam) == IDC_PREF_CLEAR && HIWORD(wParam) == BN_CLICKED) {
            ShowClearSecondsEnabled();
            return true;
        }
        if (LOWORD(wParam) == IDC_PREF_IDLE && HIWORD(wParam) == EN_CHANGE) {
            ShowIdleUnit();
            return true;
        }
        return false;
    }
    if (message != WM_NOTIFY) {
        return false;
    }
    // Only hdr may be read until its code is known: other notifications carry other structures
    // behind the same header.
    const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
    if (step->hdr.code != UDN_DELTAPOS) {
        return false;
    }
    for (const NumberField* number : {&kClearSeconds, &kIdleMinutes}) {
        if (step->hdr.idFrom == static_cast<UINT_PTR>(number->spin)) {
            // From the number the field shows, typed or stepped; a field that shows none steps
            // from the end of the range it is nearest to going.
            const std::optional<int> shown = FieldNumber(dialog_, *number);
            // With the seconds' range of 1 to 3600, an unreadable field starts from 0 going up and
            // shows 1, or from 3601 going down and shows 3600. At 3600 a further step up gives
            // 3601, which the clamp brings back.
            const int from = shown ? *shown : step->iDelta > 0 ? number->low - 1 : number->high + 1;
            ShowNumber(number->field, std::clamp(from + step->iDelta, number->low, number->high));
            // The control's own position is not used: the field is the number.
            SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
            return true;
        }
    }
    return false;
}

void TPreferencesDlg::ShowClearSecondsEnabled() {
    const BOOL enabled = IsDlgButtonChecked(dialog_, IDC_PREF_CLEAR) == BST_CHECKED;
    for (const int id :
         {IDC_PREF_SECONDS_LABEL, IDC_PREF_SECONDS, IDC_PREF_SECONDS_SPIN, IDC_PREF_SECONDS_UNIT}) {
        EnableWindow(GetDlgItem(dialog_, id), enabled);
    }
}

// Writes the number and selects it, so the next digit typed replaces it. Zero becomes "never" in
// the idle field alone.
void TPreferencesDlg::ShowNumber(int field, int value) {
    const std::wstring text =
        field == IDC_PREF_IDLE && value == 0 ? std::wstring(kNever) : std::to_wstring(value);
    SetDlgItemTextW(dialog_, field, text.c_str());
    SendDlgItemMessageW(dialog_, field, EM_SETSEL, 0, -1);
    if (field == IDC_PREF_IDLE) {
        ShowIdleUnit();
    }
}

// Judges by the text and not by the number: a typed "0" keeps its unit on show, although it means
// the same as "never".
void TPreferencesDlg::ShowIdleUnit() {
    // "never" has no unit.
    ShowWindow(GetDlgItem(dialog_, IDC_PREF_IDLE_UNIT),
               FieldText(dialog_, IDC_PREF_IDLE) == kNever ? SW_HIDE : SW_SHOW);
}

}  // namespace vorlix::win32
