#include "win32/message_boxes.h"

#include <string>

#include "editor/texts.h"
#include "win32/modal_loop.h"
#include "win32/wide_text.h"

namespace vorlix::win32 {

namespace {

int Show(HWND owner, std::string_view title, std::string_view text, UINT style) {
    const std::wstring wideTitle = Widen(title);
    const std::wstring wideText = Widen(text);
    // The box disables its owner; the scope disables the program's other windows too (the find
    // dialog), so nothing else takes input while it is up.
    const ProgramModalScope modal(owner);
    return MessageBoxW(owner, wideText.c_str(), wideTitle.c_str(), style | MB_APPLMODAL);
}

}  // namespace

void ShowMessageBox(HWND owner, std::string_view title, std::string_view text) {
    Show(owner, title, text, MB_OK);
}

bool AskConfirmation(HWND owner, std::string_view text, bool yesIsDefault) {
    const UINT defaultButton = yesIsDefault ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
    return Show(owner, texts::kConfirmCaption, text, MB_YESNO | MB_ICONQUESTION | defaultButton) ==
           IDYES;
}

void ShowErrorBox(HWND owner, std::string_view title, std::string_view text) {
    Show(owner, title, text, MB_OK | MB_ICONERROR);
}

}  // namespace vorlix::win32
