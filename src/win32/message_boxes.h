#pragma once

// The program's message and confirmation boxes: modal over the whole program, with the captions,
// icons and buttons the controller asks for.

#include <windows.h>

#include <string_view>

namespace vorlix::win32 {

void ShowMessageBox(HWND owner, std::string_view title, std::string_view text);  // no icon, OK
// Question icon, "Confirm", Yes and No; yesIsDefault chooses the default button.
bool AskConfirmation(HWND owner, std::string_view text, bool yesIsDefault = true);
void ShowErrorBox(HWND owner, std::string_view title, std::string_view text);  // error icon, OK

}  // namespace vorlix::win32
