// The editor program on Windows: the command line, then the windows of a run in their start order,
// the message loop. `vorlix.exe` uses the vault in the current folder, `vorlix.exe --home` the one
// in the user's profile folder (the Start menu's way, since a shortcut may start the program in
// any folder), `vorlix.exe FOLDER` the one in FOLDER.

#include <windows.h>
#include <commctrl.h>
#include <knownfolders.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/command_line.h"
#include "editor/texts.h"
#include "storage/process_guard.h"
#include "win32/ending_events.h"
#include "win32/known_folder.h"
#include "win32/main_window.h"
#include "win32/message_boxes.h"
#include "win32/tmain_form_events.h"
#include "win32/wide_text.h"

namespace {

using vorlix::win32::Narrow;
using vorlix::win32::Widen;

// The program has no console: what the Linux program prints goes into a box.
int Tell(std::string_view text, bool failure) {
    if (failure) {
        vorlix::win32::ShowErrorBox(nullptr, vorlix::texts::kTitle, text);
    } else {
        vorlix::win32::ShowMessageBox(nullptr, vorlix::texts::kTitle, text);
    }
    return failure ? 1 : 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    // First of all, before a passphrase or the document can be in memory: no crash dumps, and a
    // save's named temporary file removed by an ending event.
    if (const std::string problem = vorlix::GuardProcess(); !problem.empty()) {
        return Tell("vorlix: " + problem, true);
    }
    vorlix::RemoveTemporaryFileOnEndingSignals();

    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return Tell("vorlix: the command line cannot be read", true);
    }
    std::vector<std::wstring> wideArguments(wide + (count > 0 ? 1 : 0), wide + count);
    LocalFree(wide);
    std::vector<std::string> utf8;
    for (const std::wstring& argument : wideArguments) {
        utf8.push_back(Narrow(argument));
    }
    const std::vector<std::string_view> arguments(utf8.begin(), utf8.end());
    const vorlix::EditorStart start = vorlix::ParseEditorArguments(arguments);
    switch (start.kind) {
        case vorlix::EditorStart::Kind::Help:
            return Tell(vorlix::EditorHelp(), false);
        case vorlix::EditorStart::Kind::Version:
            return Tell(vorlix::EditorVersionLine(), false);
        case vorlix::EditorStart::Kind::UsageError:
            return Tell("vorlix: " + start.error, true);
        case vorlix::EditorStart::Kind::Run:
            break;
    }
    std::string failure;
    if (start.home) {
        failure = vorlix::EnterVaultFolder(vorlix::win32::KnownFolder(FOLDERID_Profile));
    } else if (start.folder) {
        // The folder as Windows gave it: the argument that the parse took for the folder, which
        // the path made from its UTF-8 bytes names the same.
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (std::filesystem::path(arguments[i]) == *start.folder) {
                failure = vorlix::EnterVaultFolder(std::filesystem::path(wideArguments[i]));
                break;
            }
        }
    }
    if (!failure.empty()) {
        return Tell("vorlix: " + failure, true);
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    try {
        vorlix::win32::MainWindow window;
        // Declared after the window: the controller's destructor wipes the passphrase while the
        // windows still exist.
        vorlix::win32::TMainFormEvents events(window);
        window.Create(events);
        const vorlix::win32::ConsoleEndingEvents ending(window.Handle(),
                                                        vorlix::win32::MainWindow::kEndingMessage);
        return window.Run();
    } catch (const std::exception& error) {
        return Tell(std::string("vorlix: ") + error.what(), true);
    }
}
