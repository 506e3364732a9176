#pragma once

// TQelAboutDialog: the modal About dialog with the program's icon, version line, legal notice, web
// address (a link handed to the shell) and contact note. Created once at start; the About command
// sets its version line, caption, button position and height before each showing.

#include <functional>
#include <string_view>

#include "win32/dialog_window.h"

namespace vorlix::win32 {

inline constexpr const wchar_t* kWebAddress = L"https://vorlix.example.org/";
inline constexpr const wchar_t* kFeedbackAddress = L"feedback@vorlix.example.org";
inline constexpr const wchar_t* kLegalNotice = L"Copyright (C) 2026 The Vorlix developers";

// Hands an address to the default web browser; true when that worked.
using UrlOpener = std::function<bool(const wchar_t* url)>;
bool OpenUrl(const wchar_t* url);

class TQelAboutDialog : public DialogWindow {
public:
    explicit TQelAboutDialog(HWND owner);
    ~TQelAboutDialog() override;

    void SetVersionLine(std::string_view text);
    void SetOkButtonTop(int top);
    void SetOuterHeight(int height);
    void ShowCentred();
    // The means URILabelClick uses; OpenUrl unless replaced.
    void SetUrlOpener(UrlOpener opener);

    // Events of the dialog.
    void URILabelClick();
    void URILabelMouseMove();
    void FormMouseMove();

protected:
    void Initialise() override;
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK LinkProcedure(HWND link, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self);

    UrlOpener openUrl_ = OpenUrl;
    HFONT boldFont_ = nullptr;
    HICON icon_ = nullptr;
};

}  // namespace vorlix::win32
