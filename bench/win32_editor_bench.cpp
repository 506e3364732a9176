// The Windows editor's Load of a large document beside a bare RichEdit 5 control (Msftedit.dll)
// taking the same text, for running under Wine. One mode per run, so each measurement has a
// process of its own; bench/windows_editor_compare.sh runs the modes and takes the medians.
//
//   bench_win32_editor make DIR MIB [unicode]
//                                        writes DIR/document.txt (MIB MiB of text, lines of about
//                                        55 characters, one "find marker" line in the middle; with
//                                        unicode, some characters beyond ASCII and beyond 16 bits)
//                                        and DIR/Vorlix.bin, a classic vault sealing it
//   bench_win32_editor load DIR          the editor's main window and controller, the prompt
//                                        answered by the program: the Load command, from its start
//                                        to the editor holding the text
//   bench_win32_editor check DIR         load, then the editor's text read back from the control
//                                        compared with the document, and its undo history
//   bench_win32_editor baseline DIR [WAY] [noredraw] [nowrap] [crlf]
//                                        a bare RichEdit 5 control in plain-text mode in a window
//                                        of the main window's size, with its font and wrapping,
//                                        taking the document's characters: WAY is settext
//                                        (WM_SETTEXT, the default), settextex (EM_SETTEXTEX) or
//                                        streamin (EM_STREAMIN of UTF-16 text); noredraw turns
//                                        the control's redrawing off during the set (WM_SETREDRAW),
//                                        nowrap turns its wrapping off, crlf gives the line breaks
//                                        as CR LF rather than the control's own CR
//
// Both modes print "milliseconds=<the work> settled_milliseconds=<until the window's queue has
// nothing left but timers: laid out and painted> characters=<the control's length>
// editor_width=<client width of the control> editor_height=<its height> selection=<from-to>
// first_line=<the first line in view>", the last four telling that both show the same; load adds
// "placing_milliseconds=<the part spent placing the text in the editor>", check adds
// "text=same|differs undo=empty|kept". Times are taken with
// QueryPerformanceCounter inside the process.

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "win32_bare_window.h"
#include "crypto/secure_wipe.h"
#include "editor/document_codec.h"
#include "format/classic/vault_document.h"
#include "storage/vault_file.h"
#include "win32/main_window.h"
#include "win32/tmain_form_events.h"
#include "win32/window_placement.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPassphrase = "bench passphrase";
constexpr std::string_view kMarker = "marker";
// The main window's size at 96 dpi, as the editor makes it.
constexpr int kWidth = 702;
constexpr int kHeight = 649;
constexpr UINT kUtf16CodePage = 1200;

int Usage() {
    std::cerr << "usage: bench_win32_editor make DIR MIB [unicode] | load DIR | check DIR | "
                 "baseline DIR [settext|settextex|streamin] [noredraw] [nowrap] [crlf]\n";
    return 2;
}

[[noreturn]] void Fail(std::string_view what) {
    std::cerr << "bench_win32_editor: " << what << '\n';
    std::exit(1);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1000.0 / frequency;
}

// With unicode, every 997th space becomes " é😀 ": characters of two and four UTF-8 bytes, the
// last a pair of UTF-16 units, for the check mode.
int Make(const fs::path& folder, const char* mebibytes, bool unicode) {
    const long size = std::strtol(mebibytes, nullptr, 10);
    if (size <= 0) {
        return Usage();
    }
    fs::create_directories(folder);
    std::string document = vorlix::bench::TextDocument(std::size_t(size) << 20, kMarker);
    if (unicode) {
        std::string marked;
        marked.reserve(document.size() + document.size() / 100);
        int spaces = 0;
        for (const char c : document) {
            marked += c;
            if (c == ' ' && ++spaces % 997 == 0) {
                marked += "\xC3\xA9\xF0\x9F\x98\x80 ";
            }
        }
        document = std::move(marked);
    }
    std::ofstream(folder / "document.txt", std::ios::binary) << document;
    vorlix::VaultKeyBytes key;
    vorlix::DeriveVaultKey(kPassphrase, key);
    const std::string vault = vorlix::EncryptDocumentText(document, key);
    vorlix::SecureWipe(key.data(), key.size());
    const vorlix::FileResult written =
        vorlix::WriteVaultFile(folder / vorlix::kVaultFileName, vorlix::WholeVaultText(vault));
    if (!written) {
        Fail(written.reason);
    }
    return 0;
}

// What the run measured; printed once the window has nothing left to do but its timers.
struct Measured {
    double start = -1;
    double done = -1;
    double placing = -1;
    HWND control = nullptr;
    // With check: the loaded window, whose text is compared with the document after the Load.
    vorlix::win32::MainWindow* checked = nullptr;
    fs::path document;
};
Measured measured;

// The editor's text read back from the control (marked as edited, so that it is not the loaded
// bytes that come back) against the document, and its undo history.
void PrintCheck() {
    SendMessageW(measured.control, EM_SETMODIFY, TRUE, 0);
    std::string shown = measured.checked->EditorText();
    std::string document = ReadFile(measured.document);
    const bool same = shown == document;
    const bool undo = SendMessageW(measured.control, EM_CANUNDO, 0, 0) != 0;
    vorlix::SecureWipe(shown);
    vorlix::SecureWipe(document);
    std::printf(" text=%s undo=%s", same ? "same" : "differs", undo ? "kept" : "empty");
}

void CALLBACK Settled(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    const double settled = Now() - measured.start;
    RECT client{};
    GetClientRect(measured.control, &client);
    GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, kUtf16CodePage};
    const LRESULT characters = SendMessageW(measured.control, EM_GETTEXTLENGTHEX,
                                            reinterpret_cast<WPARAM>(&how), 0);
    CHARRANGE selection{};
    SendMessageW(measured.control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const LRESULT firstLine = SendMessageW(measured.control, EM_GETFIRSTVISIBLELINE, 0, 0);
    std::printf("milliseconds=%.1f settled_milliseconds=%.1f characters=%ld editor_width=%ld "
                "editor_height=%ld selection=%ld-%ld first_line=%ld",
                measured.done - measured.start, settled, static_cast<long>(characters),
                client.right, client.bottom, selection.cpMin, selection.cpMax,
                static_cast<long>(firstLine));
    if (measured.placing >= 0) {
        std::printf(" placing_milliseconds=%.1f", measured.placing);
    }
    if (measured.checked != nullptr) {
        PrintCheck();
    }
    std::printf("\n");
    std::fflush(stdout);
    std::_Exit(0);
}

// Measures until the thread's queue holds only timers: a timer of no delay comes after every
// posted, input and paint message.
void TimeSettling() {
    if (SetTimer(nullptr, 0, 0, &Settled) == 0) {
        Fail("no timer");
    }
}

// The editor's window layer with the prompt answered by the program: everything else goes to
// the main window. The Load command runs between the busy pointer going up and coming down.
class AnsweringLayer final : public vorlix::WindowLayer {
public:
    explicit AnsweringLayer(vorlix::win32::MainWindow& window) : w_(window) {}

    vorlix::PromptResult ShowPrompt() override { return vorlix::PromptResult::Ok; }
    std::string PromptPassphrase() override { return std::string(kPassphrase); }
    void ClearPromptPassphrase() override {}
    void ShowMessage(std::string_view text) override { Fail(std::string("message: ") += text); }
    void ShowErrorReport(std::string_view text) override {
        Fail(std::string("error: ") += text);
    }
    bool Confirm(std::string_view text) override { Fail(std::string("question: ") += text); }
    bool ConfirmOverwrite(std::string_view text) override {
        Fail(std::string("question: ") += text);
    }
    void SetPointer(vorlix::PointerShape shape) override {
        if (shape == vorlix::PointerShape::HourGlass) {
            measured.start = Now();
        } else if (measured.start >= 0 && measured.done < 0) {
            measured.done = Now();
            measured.control = w_.Editor().Handle();
            TimeSettling();
        }
        w_.SetPointer(shape);
    }
    void SetEditorText(std::string text) override {
        const double start = Now();
        w_.SetEditorText(std::move(text));
        measured.placing = Now() - start;
    }

    void SetTitle(std::string_view title) override { w_.SetTitle(title); }
    bool FileExists(std::string_view name) override { return w_.FileExists(name); }
    void SetCommandEnabled(vorlix::Command command, bool enabled) override {
        w_.SetCommandEnabled(command, enabled);
    }
    void SetTimerEnabled(bool enabled) override { w_.SetTimerEnabled(enabled); }
    void SetRecoveryTimer(std::chrono::milliseconds delay) override {
        w_.SetRecoveryTimer(delay);
    }
    void SetIdleTimer(std::chrono::milliseconds delay) override { w_.SetIdleTimer(delay); }
    void CloseDialogs() override { w_.CloseDialogs(); }
    void CloseMainWindow() override { w_.CloseMainWindow(); }
    void SetEditorEnabled(bool enabled) override { w_.SetEditorEnabled(enabled); }
    bool IsEditorEnabled() override { return w_.IsEditorEnabled(); }
    void FocusEditor() override { w_.FocusEditor(); }
    std::string EditorText() override { return w_.EditorText(); }
    void SetEditorHint(std::string_view hint) override { w_.SetEditorHint(hint); }
    void EditorCut() override { w_.EditorCut(); }
    void EditorCopy() override { w_.EditorCopy(); }
    void EditorPaste() override { w_.EditorPaste(); }
    void EditorSelectAll() override { w_.EditorSelectAll(); }
    void EditorClear() override { w_.EditorClear(); }
    void EditorUndo() override { w_.EditorUndo(); }
    void EditorRedo() override { w_.EditorRedo(); }
    void WipeEditor() override { w_.WipeEditor(); }
    vorlix::EditorView CurrentEditorView() override { return w_.CurrentEditorView(); }
    void ShowEditorView(const vorlix::EditorView& view) override { w_.ShowEditorView(view); }
    void ClearOwnClipboardText() override { w_.ClearOwnClipboardText(); }
    std::int64_t SelectionStart() override { return w_.SelectionStart(); }
    std::int64_t SelectionLength() override { return w_.SelectionLength(); }
    void SetSelectionStart(std::int64_t start) override { w_.SetSelectionStart(start); }
    void SetSelectionLength(std::int64_t length) override { w_.SetSelectionLength(length); }
    std::int64_t EditorTextLength() override { return w_.EditorTextLength(); }
    std::int64_t PositionLength(std::string_view text) override {
        return w_.PositionLength(text);
    }
    std::int64_t FindInEditor(std::string_view text, std::int64_t start,
                              std::int64_t length) override {
        return w_.FindInEditor(text, start, length);
    }
    void ScrollCaretIntoView() override { w_.ScrollCaretIntoView(); }
    vorlix::EditorBounds EditorGeometry() override { return w_.EditorGeometry(); }
    void SetPromptCaption(std::string_view caption) override { w_.SetPromptCaption(caption); }
    void SetPromptLine(std::string_view line) override { w_.SetPromptLine(line); }
    vorlix::PromptResult ShowChangePassphrase(vorlix::PassphraseChange& change) override {
        return w_.ShowChangePassphrase(change);
    }
    bool IsFindDialogOpen() override { return w_.IsFindDialogOpen(); }
    void SetFindDialogPosition(vorlix::ScreenPoint topLeft) override {
        w_.SetFindDialogPosition(topLeft);
    }
    void ShowFindDialog() override { w_.ShowFindDialog(); }
    std::string FindDialogText() override { return w_.FindDialogText(); }
    void SetAboutVersionLine(std::string_view text) override { w_.SetAboutVersionLine(text); }
    void SetAboutCaption(std::string_view caption) override { w_.SetAboutCaption(caption); }
    void SetAboutOkButtonTop(int top) override { w_.SetAboutOkButtonTop(top); }
    void SetAboutHeight(int height) override { w_.SetAboutHeight(height); }
    void ShowAboutDialog() override { w_.ShowAboutDialog(); }

private:
    vorlix::win32::MainWindow& w_;
};

// The program's start in folder, with the layer above in place of the main window towards the
// controller: Timer1 ticks once the loop runs, the prompt is answered, the Load command runs.
int Load(const fs::path& folder, bool check) {
    fs::current_path(folder);
    vorlix::win32::MainWindow window;
    if (check) {
        measured.checked = &window;
        measured.document = folder / "document.txt";
    }
    AnsweringLayer layer(window);
    vorlix::win32::TMainFormEvents events(layer);
    window.Create(events);
    return window.Run();
}

// A bare top-level window of the main window's size with a menu bar, and a RichEdit 5 control
// filling its client area with the editor's style, mode, font and wrapping.
LRESULT CALLBACK BareProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && measured.control != nullptr) {
        MoveWindow(measured.control, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct StreamSource {
    const char* bytes;
    std::size_t left;
};

DWORD CALLBACK StreamOut(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    auto& source = *reinterpret_cast<StreamSource*>(cookie);
    const std::size_t n = std::min<std::size_t>(source.left, static_cast<std::size_t>(wanted));
    std::memcpy(buffer, source.bytes, n);
    source.bytes += n;
    source.left -= n;
    *given = static_cast<LONG>(n);
    return 0;
}

int Baseline(const fs::path& folder, const std::vector<std::string_view>& options) {
    std::string_view way = "settext";
    bool noRedraw = false;
    bool noWrap = false;
    bool crlf = false;
    for (const std::string_view option : options) {
        if (option == "settext" || option == "settextex" || option == "streamin") {
            way = option;
        } else if (option == "noredraw") {
            noRedraw = true;
        } else if (option == "nowrap") {
            noWrap = true;
        } else if (option == "crlf") {
            crlf = true;
        } else {
            return Usage();
        }
    }
    if (LoadLibraryW(L"Msftedit.dll") == nullptr) {
        Fail("no Msftedit.dll");
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND window = vorlix::bench::MakeBareMainWindow(instance, &BareProcedure,
                                                    L"BareRichEditWindow", L"bare", CW_USEDEFAULT,
                                                    CW_USEDEFAULT);
    if (window == nullptr) {
        Fail("no window");
    }
    HWND control = CreateWindowExW(
        WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
            ES_AUTOVSCROLL | ES_WANTRETURN,
        0, 0, 0, 0, window, nullptr, instance, nullptr);
    if (control == nullptr) {
        Fail("no rich edit control");
    }
    measured.control = control;
    SendMessageW(control, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
    SendMessageW(control, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    SendMessageW(control, EM_SETTARGETDEVICE, 0, noWrap ? 1 : 0);
    const UINT dpi = vorlix::win32::DpiOf(window);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    SendMessageW(control, WM_SETFONT,
                 reinterpret_cast<WPARAM>(CreateFontIndirectW(&metrics.lfMessageFont)), TRUE);
    SetWindowPos(window, nullptr, 0, 0, vorlix::win32::Scale(kWidth, dpi),
                 vorlix::win32::Scale(kHeight, dpi), SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }

    // The characters the editor places, made before the clock starts.
    std::u16string text;
    {
        std::string bytes = ReadFile(folder / "document.txt");
        if (bytes.empty()) {
            Fail("no document.txt (make DIR MIB)");
        }
        text = vorlix::DecodeDocument(bytes).text;
        vorlix::SecureWipe(bytes);
    }
    if (crlf) {
        std::u16string withPairs;
        withPairs.reserve(text.size() + text.size() / 16);
        for (const char16_t c : text) {
            if (c == u'\n') {
                withPairs += u'\r';
            }
            withPairs += c;
        }
        text = std::move(withPairs);
    } else {
        std::replace(text.begin(), text.end(), u'\n', u'\r');
    }

    measured.start = Now();
    if (noRedraw) {
        SendMessageW(control, WM_SETREDRAW, FALSE, 0);
    }
    LRESULT placed = 0;
    if (way == "settext") {
        placed = SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    } else if (way == "settextex") {
        SETTEXTEX how{ST_DEFAULT, kUtf16CodePage};
        placed = SendMessageW(control, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                              reinterpret_cast<LPARAM>(text.c_str()));
    } else {
        StreamSource source{reinterpret_cast<const char*>(text.data()),
                            text.size() * sizeof(char16_t)};
        EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, &StreamOut};
        placed = SendMessageW(control, EM_STREAMIN, SF_TEXT | SF_UNICODE,
                              reinterpret_cast<LPARAM>(&stream));
        placed = placed > 0 && stream.dwError == 0;
    }
    if (noRedraw) {
        SendMessageW(control, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(control, nullptr, TRUE);
    }
    measured.done = Now();
    if (placed == 0) {
        Fail("the control did not take the text");
    }
    TimeSettling();
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        return Usage();
    }
    const std::string_view mode = argv[1];
    const fs::path folder = fs::absolute(argv[2]);
    try {
        if (mode == "make" && (argc == 4 || (argc == 5 && std::string_view(argv[4]) == "unicode"))) {
            return Make(folder, argv[3], argc == 5);
        }
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
        InitCommonControlsEx(&controls);
        if ((mode == "load" || mode == "check") && argc == 3) {
            return Load(folder, mode == "check");
        }
        if (mode == "baseline") {
            return Baseline(folder, std::vector<std::string_view>(argv + 3, argv + argc));
        }
    } catch (const std::exception& error) {
        Fail(error.what());
    }
    return Usage();
}
