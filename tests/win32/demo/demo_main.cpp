// A stand-in controller over the Win32 window layer: it opens the main window with a sample
// document and, as VORLIX_DEMO_SHOW asks, one of the program's other windows, so they can be
// driven and looked at under Wine before the controller builds for Windows. What it sees goes to
// the file VORLIX_TEST_LOG names, one line per event.
//
// VORLIX_DEMO_SHOW: prompt, change, about, find, message, confirm, error (none: the main window).

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/texts.h"
#include "win32/ending_events.h"
#include "win32/form_events.h"
#include "win32/main_window.h"
#include "win32/wide_text.h"

namespace {

using vorlix::win32::MainWindow;

// Answers the window layer's events in a controller's place: editing and dialog commands go back
// to MainWindow, while loading, saving and locking leave just a log line. wWinMain passes the form
// to Create; FormCreate sets the title and commands and starts the timer, whose handler fills the
// editor and then opens what the environment variable picks. The form keeps no state but the
// window reference, so a repeated search takes its place from the editor's own selection. Probe
// and the menu and clipboard listings turn what the real controls report into log lines that can
// be compared.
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
        // The sample has "abc" in both cases and again on the last line for the find dialog to
        // step through, a long line to wrap, a tab, and two characters that take two and three
        // bytes in UTF-8.
        window_.SetEditorText(
            "abc ABC abc\r\nA second line, with a long tail that wraps at the editor's right edge "
            "when the window is narrow enough: lorem ipsum dolor sit amet.\r\n\tTabbed line "
            "\xC3\xBC\xE2\x82\xAC\r\nabc at the end");
        window_.FocusEditor();
        Log("text " + std::to_string(window_.EditorTextLength()));
        const char* show = std::getenv("VORLIX_DEMO_SHOW");
        // An unset variable gives a null pointer, which std::string must not be built from. An
        // empty or unknown value matches no branch and leaves the main window alone; "probe" and
        // "menus" are taken as well and write to the log.
        const std::string what = show != nullptr ? show : "";
        if (what == "prompt") {
            window_.SetPromptCaption(vorlix::texts::kTitle);
            window_.SetPromptLine(vorlix::texts::kPassphrasePrompt);
            const bool ok = window_.ShowPrompt() == vorlix::PromptResult::Ok;
            // The passphrase is read after either answer, so the log also shows what the window
            // still holds after a cancel.
            Log(std::string("prompt ") + (ok ? "ok " : "cancel ") + window_.PromptPassphrase());
        } else if (what == "change") {
            vorlix::PassphraseChange change;
            // Set before the dialog opens and logged after it closes, so the line shows whether
            // the choice came back as "strong" or "classic".
            change.strong = true;
            const bool ok = window_.ShowChangePassphrase(change) == vorlix::PromptResult::Ok;
            Log(std::string("change ") + (ok ? "ok " : "cancel ") + change.passphrase + " " +
                change.repeated + (change.strong ? " strong" : " classic"));
        } else if (what == "about") {
            DoAboutExecute();
        } else if (what == "find") {
            DoFindExecute();
        } else if (what == "probe") {
            Probe();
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
    // Logs the whole text at the moment of closing and then lets the window close, without asking
    // about changes.
    void FormCloseQuery(bool& canClose) override {
        Log("close " + window_.EditorText());
        canClose = true;
    }
    void RecoveryTimerTimer() override {}
    void IdleTimerTimer() override { Log("idle"); }
    void ScreenLocked() override { Log("screen locked"); }
    // Calls the handler directly, so an exception thrown in it passes on to the caller.
    void RunHandler(const std::function<void()>& handler) override { handler(); }
    bool Modified() const override { return false; }
    void KeepUnsavedTextBeforeTheEnd() noexcept override { Log("keep"); }

    void DoLoadAndDecryptExecute() override { Log("load"); }
    void DoEncryptAndSaveExecute() override { Log("save"); }
    void DoChangePassphraseExecute() override {
        vorlix::PassphraseChange change;
        const bool ok = window_.ShowChangePassphrase(change) == vorlix::PromptResult::Ok;
        Log(std::string("change passphrase ") + (ok ? "ok " : "cancel ") + change.passphrase);
    }
    void DoLockExecute() override { Log("lock"); }
    void DoExitExecute() override { window_.CloseMainWindow(); }
    void DoCutExecute() override { window_.EditorCut(); }
    void DoCopyExecute() override {
        // The copy comes first, so the formats logged are those on the clipboard after it.
        window_.EditorCopy();
        LogClipboardFormats();
    }
    void DoPasteExecute() override { window_.EditorPaste(); }
    void DoSelectAllExecute() override { window_.EditorSelectAll(); }
    void DoClearExecute() override { window_.EditorClear(); }
    void DoUndoExecute() override { window_.EditorUndo(); }
    void DoRedoExecute() override { window_.EditorRedo(); }
    void DoFindNextExecute() override { Log("find next"); }
    void DoFindExecute() override {
        const vorlix::EditorBounds editor = window_.EditorGeometry();
        // Puts the dialog at the editor's top right corner: with left 10 and width 600 its x is
        // 610.
        window_.SetFindDialogPosition(vorlix::ScreenPoint{editor.left + editor.width, editor.top});
        // Dropping the selection makes FindDialog1Find begin at position 0, as it takes an empty
        // selection for a new search.
        window_.SetSelectionLength(0);
        window_.ScrollCaretIntoView();
        window_.ShowFindDialog();
    }
    void DoAboutExecute() override {
        // The texts and sizes are set before ShowAboutDialog, and the line after it is logged once
        // that call returns.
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
        // A selection counts as the last hit, and the search goes on behind it: with start 4 and
        // length 3 it begins at 7 and covers the rest of the text. It does not wrap round, so
        // after a miss the selection stays and the same stretch is searched again.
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
        // The length must be in the editor's positions; text.size() would count bytes and select
        // too much after a character beyond ASCII.
        window_.SetSelectionLength(window_.PositionLength(text));
        window_.ScrollCaretIntoView();
        Log("selected " + std::to_string(window_.SelectionStart()) + " " +
            std::to_string(window_.SelectionLength()));
    }

private:
    // Facts about the editor that only the real control can tell: texts that look like rich text
    // or hold the control's own break characters, and the times of a large document.
    void Probe() {
        const auto reread = [this](std::string text) {
            window_.SetEditorText(std::move(text));
            // Marked as edited, so the text is read back from the control, not from the bytes
            // kept.
            SendMessageW(window_.Editor().Handle(), EM_SETMODIFY, TRUE, 0);
            return window_.EditorText();
        };
        const std::string rtf = "{\\rtf1 plain}";
        // Read as plain text, the sample is 13 characters long; taken as rich text, just the 5 of
        // "plain" would be left. The comma sets the text before its length is asked. The operands
        // of + have no set order, but both that touch the editor set the same text.
        Log("rtf " + std::to_string(window_.PositionLength(rtf)) + " " +
            std::to_string((window_.SetEditorText(rtf), window_.EditorTextLength())) + " " +
            (reread(rtf) == rtf ? "same" : "changed"));
        // The literal is split after each escape because b, c, d and e are hex digits too: "\xA9b"
        // would be read as one escape.
        const std::string breaks = "a\xE2\x80\xA9" "b\x0B" "c\x0C" "d\xE2\x80\xA8" "e\r\nf";
        std::string back = reread(breaks);
        std::string hex;
        for (const char byte : back) {
            char two[4];
            // Without the cast a negative char would be widened with its sign, so the byte e2
            // would print as "ffffffe2", cut to "fff" by the buffer.
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(byte));
            hex += two;
        }
        Log(std::string("breaks ") + (back == breaks ? "same " : "changed ") + hex);

        // Positions around a line break, which the control counts as one character: "ab", CR LF,
        // "cd" spans positions 0 to 6; 3, between the CR and the LF, falls back to 2.
        window_.SetEditorText("ab\r\ncd");
        std::string positions = "positions";
        // 9 lies beyond the end at 6, so the last number shows where the control puts a start that
        // is too large.
        for (const std::int64_t start : {0, 2, 3, 4, 6, 9}) {
            window_.SetSelectionStart(start);
            positions.append(" ").append(std::to_string(window_.SelectionStart()));
        }
        window_.SetSelectionStart(1);
        window_.SetSelectionLength(4);  // "b", the line break, "c"
        positions.append(" | ").append(std::to_string(window_.SelectionLength()));
        // In "ab", CR LF, "cd" the c is at 4, inside the range 3 to 6; "b", CR LF, "c" begins at
        // 1; the last search starts at 2, past the one b, so a hit there would mean the range was
        // not kept.
        positions.append(" ").append(std::to_string(window_.FindInEditor("c", 3, 3)));
        positions.append(" ").append(std::to_string(window_.FindInEditor("b\r\nc", 0, 6)));
        positions.append(" ").append(std::to_string(window_.FindInEditor("B", 2, 4)));
        Log(positions);

        // VORLIX_DEMO_MIB (32 unless given) MiB of lines of 64 bytes.
        const char* mib = std::getenv("VORLIX_DEMO_MIB");
        // The shift turns MiB into bytes: 32 gives 33554432, or 524288 lines of 64. The cast comes
        // first, as 2048 << 20 would overflow an int.
        const std::size_t size = static_cast<std::size_t>(mib != nullptr ? std::atoi(mib) : 32) << 20;
        std::string line(62, 'x');
        line += "\r\n";
        std::string large;
        large.reserve(size);
        while (large.size() + line.size() <= size) {
            large += line;
        }
        // Placed after the last full line, so the search below has to pass over the whole text to
        // reach it.
        large += "needle";
        const auto time = [](auto&& step) {
            LARGE_INTEGER frequency, start, end;
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&start);
            step();
            QueryPerformanceCounter(&end);
            // Whole milliseconds, rounded down. Multiplying first keeps short times: at 10000000
            // ticks a second, 25000 ticks give 2, where dividing first would give 0.
            return std::to_string((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart);
        };
        // The editor gets a copy, made outside the timed step, because large is compared with the
        // text read back later.
        std::string copy = large;
        Log("large set " + time([&] { window_.SetEditorText(std::move(copy)); }) + " ms");
        // Each step is timed before its result is shown: the operands of + have no set order.
        std::int64_t length = 0;
        std::string took = time([&] { length = window_.EditorTextLength(); });
        Log("large length " + took + " ms " + std::to_string(length));
        std::int64_t found = 0;
        // The capitals differ from the text's "needle", so the result also tells whether the
        // search ignores case.
        took = time([&] { found = window_.FindInEditor("NEEDLE", 0, length); });
        Log("large find " + took + " ms " + std::to_string(found));
        std::string text;
        took = time([&] { text = window_.EditorText(); });
        Log("large text unedited " + took + " ms " + (text == large ? "same" : "changed"));
        SendMessageW(window_.Editor().Handle(), EM_SETMODIFY, TRUE, 0);
        took = time([&] { text = window_.EditorText(); });
        Log("large text edited " + took + " ms " + (text == large ? "same" : "changed"));
        // A bare control given the same characters, for comparison.
        RECT client{};
        GetClientRect(window_.Handle(), &client);
        // The class is registered by Msftedit.dll, which has to be loaded before this call.
        HWND bare = CreateWindowExW(0, L"RICHEDIT50W", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE,
                                    0, 0, client.right, client.bottom,
                                    window_.Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        // A rich edit control takes a change of text mode only while it is empty, so this comes
        // before WM_SETTEXT.
        SendMessageW(bare, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
        SendMessageW(bare, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
        // Widening byte by byte is right only because the text is pure ASCII. It is done before
        // the clock starts.
        std::wstring wide(large.begin(), large.end());
        Log("bare settext " + time([&] {
                SendMessageW(bare, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            }) + " ms");
        DestroyWindow(bare);
        Log("probe done");
    }

    // One line per menu: its items' captions, "-" for a separator, a sub-menu after its name.
    static void LogMenu(const std::string& name, HMENU menu) {
        std::string line = name;
        line.append(":");
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t caption[128] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), caption, 128, MF_BYPOSITION);
            const std::string text = caption[0] == L'\0' ? "-" : vorlix::win32::Narrow(caption);
            line.append(" [").append(text).append("]");
            // A sub-menu is logged within the loop and its parent after it, so the line "menu
            // File:" comes before the "menu:" line that lists [File].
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
        // Zero asks for the first format and each format for the one after it; zero coming back
        // ends the list.
        for (UINT format = EnumClipboardFormats(0); format != 0;
             format = EnumClipboardFormats(format)) {
            wchar_t name[128] = {};
            // Predefined formats have no registered name and give 0 here, so they are logged by
            // number, such as 13 for CF_UNICODETEXT.
            if (GetClipboardFormatNameW(format, name, 128) > 0) {
                line.append(" ").append(vorlix::win32::Narrow(name));
            } else {
                line.append(" ").append(std::to_string(format));
            }
        }
        // Closed before the file is written, as other programs cannot open the clipboard until
        // then.
        CloseClipboard();
        Log(line);
    }

    static void Log(const std::string& line) {
        const wchar_t* path = _wgetenv(L"VORLIX_TEST_LOG");
        if (path == nullptr) {
            return;
        }
        // Opened and closed for each line, so earlier lines are in the file even if the process
        // ends abruptly. Binary mode keeps the line end a bare LF. A file that cannot be opened
        // drops the line.
        if (FILE* file = _wfopen(path, L"ab")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }

    // Not owned: the window has to outlive the form, which wWinMain ensures by declaring it first.
    MainWindow& window_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    // The classes are registered before any window is made; ICC_LINK_CLASS adds the link control
    // to the standard ones.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    MainWindow window;
    DemoForm form(window);
    window.Create(form);
    // Needs the handle of the window, so it follows Create, and being declared last it is
    // destroyed before the form and the window.
    const vorlix::win32::ConsoleEndingEvents ending(window.Handle(), MainWindow::kEndingMessage);
    return window.Run();
}
