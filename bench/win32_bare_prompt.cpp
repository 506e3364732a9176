// The platform's share of the Windows editor's start-up: a bare Win32 program that shows what the
// editor shows first, a main window with a menu bar and a RichEdit 5 control, and 10 ms later a
// modal dialog with a label, a line edit and two buttons. Like the editor, it appends the line
// "prompt Enter passphrase:" to the file that VORLIX_TEST_LOG names as the dialog is about to
// show, so that bench/windows_editor_compare.sh times both the same way. It runs until ended.

#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "win32_bare_window.h"

namespace {

HWND editor = nullptr;

// A dialog template in memory: the items' class atoms and texts follow each item.
class DialogTemplate {
public:
    DialogTemplate(const wchar_t* caption, short width, short height) {
        DLGTEMPLATE head{};
        head.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        head.cx = width;
        head.cy = height;
        Add(&head, sizeof head);
        Word(0);  // no menu
        Word(0);  // the dialog class
        Text(caption);
        Word(9);
        Text(L"Segoe UI");
    }
    void Item(WORD atom, const wchar_t* text, DWORD style, short x, short y, short cx, short cy,
              WORD id) {
        Align();
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        Add(&item, sizeof item);
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);  // no creation data
        ++reinterpret_cast<DLGTEMPLATE*>(bytes_.data())->cdit;
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void Add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    void Word(WORD w) { Add(&w, sizeof w); }
    void Text(const wchar_t* text) { Add(text, (std::wcslen(text) + 1) * sizeof(wchar_t)); }
    void Align() {
        while (bytes_.size() % 4 != 0) {
            bytes_.push_back(0);
        }
    }
    std::vector<unsigned char> bytes_;
};

INT_PTR CALLBACK PromptProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void ShowPrompt(HWND owner) {
    if (const char* log = std::getenv("VORLIX_TEST_LOG")) {
        if (FILE* file = std::fopen(log, "ab")) {
            std::fputs("prompt Enter passphrase:\n", file);
            std::fclose(file);
        }
    }
    DialogTemplate prompt(L"Vorlix bare", 200, 70);
    prompt.Item(0x0082, L"Enter passphrase:", SS_LEFT, 7, 7, 186, 9, 100);
    prompt.Item(0x0081, L"", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 186,
                14, 101);
    prompt.Item(0x0080, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 45, 50, 14, IDOK);
    prompt.Item(0x0080, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 143, 45, 50, 14, IDCANCEL);
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), prompt.Get(), owner, &PromptProcedure, 0);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            if (editor != nullptr) {
                MoveWindow(editor, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            }
            return 0;
        case WM_TIMER:
            KillTimer(window, wParam);
            ShowPrompt(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    LoadLibraryW(L"Msftedit.dll");
    HWND window = vorlix::bench::MakeBareMainWindow(instance, &Procedure, L"BarePromptWindow",
                                                    L"Vorlix bare", 702, 649);
    if (window == nullptr) {
        return 1;
    }
    editor = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 0,
                             0, 0, 0, window, nullptr, instance, nullptr);
    if (editor == nullptr) {
        return 1;
    }
    RECT client;
    GetClientRect(window, &client);
    MoveWindow(editor, 0, 0, client.right, client.bottom, FALSE);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetTimer(window, 1, 10, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
