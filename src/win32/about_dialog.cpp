/*
 * Builds the About dialog's layout in code, in units of 96 dpi, and turns mouse and link messages
 * into calls of its event methods. Messages arrive by two paths: the dialog's own go to Handle,
 * while mouse moves over the link go to the link's window and are caught by a subclass procedure.
 * Activating the link runs openUrl_, and a false result brings up a message box. The setters and
 * events work on dialog_, so they need the window that the constructor creates. The font and icon
 * made in Initialise belong to the object and must outlive that window.
 */
#include "win32/about_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>

#include "editor/texts.h"
#include "win32/app_pointer.h"
#include "win32/message_boxes.h"
#include "win32/resource_ids.h"
#include "win32/wide_text.h"
#include "win32/window_placement.h"

namespace vorlix::win32 {

namespace {

// In 96 dpi units. The OK button ends at 412 + 75 = 487, which leaves a right margin of 6.
constexpr int kClientWidth = 493;
constexpr int kIconSize = 32;
constexpr int kOkLeft = 412;
// Together with the address of LinkProcedure this identifies the subclass, so installing and
// removing must use the same pair.
constexpr UINT_PTR kLinkSubclass = 1;

std::wstring ContactNote() {
    return std::wstring(
               L"For help, description of this program and other information please visit our "
               L"website: \r\n") +
           kWebAddress +
           L"\r\n\r\nFeel free to send any comments, suggestions, ideas etc. to " +
           kFeedbackAddress + L"\r\n";
}

}  // namespace

bool OpenUrl(const wchar_t* url) {
    // ShellExecuteW reports success with a value above 32.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL));
    // Error codes are small numbers: 31, no program associated, gives false.
    return result > 32;
}

TQelAboutDialog::TQelAboutDialog(HWND owner) {
    // Called here and not in a base constructor, because virtual calls reach this class's
    // overrides only once the base part is complete.
    Create(owner, IDD_ABOUT);
}

TQelAboutDialog::~TQelAboutDialog() {
    if (dialog_ != nullptr) {
        // The subclass holds a raw pointer to this object, so it goes before the window and the
        // object do.
        RemoveWindowSubclass(GetDlgItem(dialog_, IDC_ABOUT_LINK), &LinkProcedure, kLinkSubclass);
        DestroyWindow(dialog_);
        dialog_ = nullptr;
    }
    // Controls do not take ownership of a font or icon set by message; both are released only
    // after the windows using them are gone.
    if (boldFont_ != nullptr) {
        DeleteObject(boldFont_);
    }
    if (icon_ != nullptr) {
        DestroyIcon(icon_);
    }
}

void TQelAboutDialog::Initialise() {
    const UINT dpi = DpiOf(dialog_);
    PlaceControl(dialog_, IDOK, kOkLeft, 212, 75, 25);

    PlaceControl(dialog_, IDC_ABOUT_IMAGE, 5, 5, kIconSize, kIconSize);
    // Loaded at the scaled size, so Windows can pick the best matching image. Without LR_SHARED
    // the handle is the caller's to destroy.
    icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_VORLIX),
                                          IMAGE_ICON, Scale(kIconSize, dpi),
                                          Scale(kIconSize, dpi), LR_DEFAULTCOLOR));
    SendDlgItemMessageW(dialog_, IDC_ABOUT_IMAGE, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);

    LOGFONTW bold{};
    // Starting from the dialog's own font keeps its face and height; only the weight changes.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0)), sizeof bold,
               &bold);
    bold.lfWeight = FW_BOLD;
    boldFont_ = CreateFontIndirectW(&bold);
    SendDlgItemMessageW(dialog_, IDC_ABOUT_VERSION, WM_SETFONT,
                        reinterpret_cast<WPARAM>(boldFont_), FALSE);
    MoveControl(dialog_, IDC_ABOUT_VERSION, 45, 7);

    SetDlgItemTextW(dialog_, IDC_ABOUT_NOTICE, kLegalNotice);
    MoveControl(dialog_, IDC_ABOUT_NOTICE, 45, 21);
    FitLabelToText(dialog_, IDC_ABOUT_NOTICE);

    // The link's text is the address; a click on it opens that address and no other.
    const std::wstring link = std::wstring(L"<a>") + kWebAddress + L"</a>";
    // The text has to be set before the link is measured below.
    SetDlgItemTextW(dialog_, IDC_ABOUT_LINK, link.c_str());
    HWND linkWindow = GetDlgItem(dialog_, IDC_ABOUT_LINK);
    SIZE ideal{};
    // The ideal size message (LM_GETIDEALSIZE of newer headers) fills in both dimensions.
    SendMessageW(linkWindow, LM_GETIDEALHEIGHT, static_cast<WPARAM>(Scale(kClientWidth, dpi)),
                 reinterpret_cast<LPARAM>(&ideal));
    // Pixels back to 96 dpi units, plus one against rounding down: at 144 dpi, 200 pixels become
    // 133 + 1 = 134, which scales to 201. A width up to 139 keeps the left edge at 348; a width of
    // 160 moves it to 327.
    const int linkWidth = MulDiv(ideal.cx, 96, static_cast<int>(dpi)) + 1;
    const int linkHeight = MulDiv(ideal.cy, 96, static_cast<int>(dpi)) + 1;
    // Kept inside the dialog where the font is wider than the designed one.
    PlaceControl(dialog_, IDC_ABOUT_LINK, std::min(348, kClientWidth - 6 - linkWidth), 6,
                 linkWidth, linkHeight);
    SetWindowSubclass(linkWindow, &LinkProcedure, kLinkSubclass,
                      reinterpret_cast<DWORD_PTR>(this));

    PlaceControl(dialog_, IDC_ABOUT_MEMO, 5, 90, 481, 100);
    SetDlgItemTextW(dialog_, IDC_ABOUT_MEMO, ContactNote().c_str());
}

void TQelAboutDialog::SetVersionLine(std::string_view text) {
    SetDlgItemTextW(dialog_, IDC_ABOUT_VERSION, Widen(text).c_str());
    FitLabelToText(dialog_, IDC_ABOUT_VERSION);
}

void TQelAboutDialog::SetOkButtonTop(int top) {
    MoveControl(dialog_, IDOK, kOkLeft, top);
}

void TQelAboutDialog::SetOuterHeight(int height) {
    const SIZE outer = OuterSizeForClient(dialog_, kClientWidth, 0);
    // Only the width comes from the client size, hence the client height of 0 above; height
    // already includes the frame.
    SetWindowPos(dialog_, nullptr, 0, 0, outer.cx, Scale(height, DpiOf(dialog_)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TQelAboutDialog::ShowCentred() {
    ShowModal(GetDlgItem(dialog_, IDOK));
}

void TQelAboutDialog::SetUrlOpener(UrlOpener opener) {
    // Must not be empty: calling an empty std::function throws std::bad_function_call.
    openUrl_ = std::move(opener);
}

void TQelAboutDialog::URILabelClick() {
    if (!openUrl_(kWebAddress)) {
        ShowMessageBox(dialog_, texts::kTitle, texts::kOpenUrlFailed);
    }
}

void TQelAboutDialog::URILabelMouseMove() {
    SetApplicationPointer(PointerShape::HandPoint);
}

void TQelAboutDialog::FormMouseMove() {
    SetApplicationPointer(PointerShape::Default);
}

bool TQelAboutDialog::Handle(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            FormMouseMove();
            return true;
        case WM_NOTIFY: {
            const auto* note = reinterpret_cast<const NMHDR*>(lParam);
            // NM_RETURN is the keyboard's counterpart of a click.
            if (note->idFrom == IDC_ABOUT_LINK && (note->code == NM_CLICK || note->code == NM_RETURN)) {
                URILabelClick();
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

LRESULT CALLBACK TQelAboutDialog::LinkProcedure(HWND link, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR /*id*/, DWORD_PTR self) {
    if (message == WM_MOUSEMOVE) {
        reinterpret_cast<TQelAboutDialog*>(self)->URILabelMouseMove();
    }
    // Mouse moves are passed on too, so the link keeps its own handling of them.
    return DefSubclassProc(link, message, wParam, lParam);
}

}  // namespace vorlix::win32
