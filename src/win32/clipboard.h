#pragma once

// Text put on the clipboard by the program. Besides the text it carries the formats that keep it
// out of Windows' clipboard history and cloud clipboard and ask clipboard monitors to leave it
// alone: the document is private, and a copy of a part of it should live only as long as the
// clipboard holds it.

#include <windows.h>

#include <string_view>

namespace vorlix::win32 {

// Replaces the clipboard's content by text (line breaks as CR LF) and returns the clipboard's
// sequence number that marks this content. Throws std::runtime_error when the clipboard cannot
// be had.
DWORD PutPrivateTextOnClipboard(HWND owner, std::wstring_view text);

// Empties the clipboard when its content is still the one that sequence marks, or owner still
// owns it; a content that another program put there is left alone.
void EmptyClipboardIfStill(HWND owner, DWORD sequence);

}  // namespace vorlix::win32
