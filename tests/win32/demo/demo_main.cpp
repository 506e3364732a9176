// A stand-in controller over the Win32 window layer: it opens the main window with a sample
// document and, as VORLIX_DEMO_SHOW asks, one of the program's other windows, so they can be
// driven and looked at under Wine before the controller builds for Windows. What it sees goes to
// the file VORLIX_TEST_LOG names, one line per event.
//
// VORLIX_DEMO_SHOW: prompt, change, about, find, message, confirm, error (none: the main window).

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/texts.h"
#include "win32/form_events.h"
#include "win32/main_window.h"
#include "win32/wide_text.h"

namespace {

using vorlix::win32::MainWindow;

class DemoForm final : public vorlix::win32::FormEvents {
public:
    explicit DemoForm(MainWindow& window) : window_(window) {}

    void FormCreate() override {
        window_.SetTitle(vorlix::texts::kTitle);
        window_.SetCommandEnabled(vorlix::Command::LoadAndDecrypt, false);
        window_.SetCommandEnabled(vorlix::Command::ChangePassphrase, true);
        window_.SetTimerEnabled(true);
    }

    void Timer1Timer() override {
        window_.SetEditorText(
            "abc ABC abc\r\nA second line, with a long tail that wraps at the editor's right edge "
            "when the window is narrow enough: lorem ipsum dolor sit amet.\r\n\tTabbed line "
            "\xC3\xBC\xE2\x82\xAC\r\nabc at the end");
        window_.FocusEditor();
        Log("text " + std::to_string(window_.EditorTextLength()));
        const char* show = std::getenv("VORLIX_DEMO_SHOW");
        const std::string what = show != nullptr ? show : "";
        if (what == "prompt") {
            window_.SetPromptCaption(vorlix::texts::kTitle);
            window_.SetPromptLine(vorlix::texts::kPassphrasePrompt);
            const bool ok = window_.ShowPrompt() == vorlix::PromptResult::Ok;
            Log(std::string("prompt ") + (ok ? "ok " : "cancel ") + window_.PromptPassphrase());
        } else if (what == "change") {
            vorlix::PassphraseChange change;
            change.strong = true;
            const bool ok = window_.ShowChangePassphrase(change) == vorlix::PromptResult::Ok;
            Log(std::string("change ") + (ok ? "ok " : "cancel ") + change.passphrase + " " +
                change.repeated + (change.strong ? " strong" : " classic"));
        } else if (what == "about") {
            DoAboutExecute();
        } else if (what == "find") {
            DoFindExecute();
        } else if (what == "menus") {
            LogMenu("menu", GetMenu(window_.Handle()));
            LogMenu("popup", window_.PopupMenu());
        } else if (what == "message") {
            window_.ShowMessage(vorlix::texts::kNotFound);
        } else if (what == "confirm") {
            Log(std::string("confirm ") + (window_.Confirm(vorlix::texts::kSaveChanges) ? "yes" : "no"));
        } else if (what == "error") {
            window_.ShowErrorReport(vorlix::texts::kErrorSaving);
        }
    }

    void EditorChange() override { Log("change"); }
    void FormCloseQuery(bool& canClose) override {
        Log("close " + window_.EditorText());
        canClose = true;
    }
    void RecoveryTimerTimer() override {}
    void KeepUnsavedTextBeforeTheEnd() noexcept override { Log("keep"); }

    void DoLoadAndDecryptExecute() override { Log("load"); }
    void DoEncryptAndSaveExecute() override { Log("save"); }
    void DoChangePassphraseExecute() override {
        vorlix::PassphraseChange change;
        const bool ok = window_.ShowChangePassphrase(change) == vorlix::PromptResult::Ok;
        Log(std::string("change passphrase ") + (ok ? "ok " : "cancel ") + change.passphrase);
    }
    void DoExitExecute() override { window_.CloseMainWindow(); }
    void DoCutExecute() override { window_.EditorCut(); }
    void DoCopyExecute() override {
        window_.EditorCopy();
        LogClipboardFormats();
    }
    void DoPasteExecute() override { window_.EditorPaste(); }
    void DoSelectAllExecute() override { window_.EditorSelectAll(); }
    void DoClearExecute() override { window_.EditorClear(); }
    void DoUndoExecute() override { window_.EditorUndo(); }
    void DoFindExecute() override {
        const vorlix::EditorBounds editor = window_.EditorGeometry();
        window_.SetFindDialogPosition(vorlix::ScreenPoint{editor.left + editor.width, editor.top});
        window_.SetSelectionLength(0);
        window_.ScrollCaretIntoView();
        window_.ShowFindDialog();
    }
    void DoAboutExecute() override {
        window_.SetAboutVersionLine(vorlix::texts::kAboutVersionLine);
        window_.SetAboutCaption(vorlix::texts::kTitle);
        window_.SetAboutOkButtonTop(212);
        window_.SetAboutHeight(275);
        window_.ShowAboutDialog();
        Log("about closed");
    }
    void FindDialog1Find() override {
        const std::string text = window_.FindDialogText();
        if (text.empty()) {
            return;
        }
        const std::int64_t length = window_.SelectionLength();
        const std::int64_t start = length == 0 ? 0 : window_.SelectionStart() + length;
        const std::int64_t found =
            window_.FindInEditor(text, start, window_.EditorTextLength() - start);
        Log("found " + std::to_string(found));
        if (found < 0) {
            window_.ShowMessage(vorlix::texts::kNotFound);
            return;
        }
        window_.FocusEditor();
        window_.SetSelectionStart(found);
        window_.SetSelectionLength(window_.PositionLength(text));
        window_.ScrollCaretIntoView();
        Log("selected " + std::to_string(window_.SelectionStart()) + " " +
            std::to_string(window_.SelectionLength()));
    }

private:
    // One line per menu: its items' captions, "-" for a separator, a sub-menu after its name.
    static void LogMenu(const std::string& name, HMENU menu) {
        std::string line = name;
        line.append(":");
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t caption[128] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), caption, 128, MF_BYPOSITION);
            const std::string text = caption[0] == L'\0' ? "-" : vorlix::win32::Narrow(caption);
            line.append(" [").append(text).append("]");
            if (HMENU sub = GetSubMenu(menu, i)) {
                std::string subName = name;
                subName.append(" ").append(text);
                LogMenu(subName, sub);
            }
        }
        Log(line);
    }

    // The formats the clipboard holds, by name, on one line.
    static void LogClipboardFormats() {
        if (!OpenClipboard(nullptr)) {
            Log("clipboard busy");
            return;
        }
        std::string line = "clipboard:";
        for (UINT format = EnumClipboardFormats(0); format != 0;
             format = EnumClipboardFormats(format)) {
            wchar_t name[128] = {};
            if (GetClipboardFormatNameW(format, name, 128) > 0) {
                line.append(" ").append(vorlix::win32::Narrow(name));
            } else {
                line.append(" ").append(std::to_string(format));
            }
        }
        CloseClipboard();
        Log(line);
    }

    static void Log(const std::string& line) {
        const wchar_t* path = _wgetenv(L"VORLIX_TEST_LOG");
        if (path == nullptr) {
            return;
        }
        if (FILE* file = _wfopen(path, L"ab")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }

    MainWindow& window_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    MainWindow window;
    DemoForm form(window);
    window.Create(form);
    return window.Run();
}
