#pragma once

// The editor's command line: `vorlix [FOLDER]`, `vorlix --home`, or `--help` / `--version`. The
// vault stays "Vorlix.bin" in the current directory; a FOLDER, or the home folder for --home (the
// application menu's way, since a launcher may start programs in any folder), becomes the current
// directory before anything else happens, so the rest of the program never sees it.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorlix {

struct EditorStart {
    enum class Kind { Run, Help, Version, UsageError };

    Kind kind = Kind::Run;
    // Run: the vault's folder; none keeps the current directory.
    std::optional<std::filesystem::path> folder;
    std::string error;  // UsageError: what is wrong, for people
    bool home = false;  // Run: --home, the vault's folder is the home folder
};

// Parses the arguments after the program name. "-h" or "--help" and "--version" win over
// everything else; "--" ends the options, so a folder may begin with "-".
EditorStart ParseEditorArguments(std::span<const std::string_view> arguments);

// Makes folder the current directory. Returns what went wrong, or an empty text on success.
std::string EnterVaultFolder(const std::filesystem::path& folder);

// Makes the folder a run asks for the current directory: its FOLDER, or for --home the home
// folder, home being the value of HOME (null when it is not set). Returns what went wrong, or an
// empty text on success; a run with neither keeps the current directory.
std::string EnterStartFolder(const EditorStart& start, const char* home);

std::string_view EditorHelp();
std::string_view EditorVersionLine();

}  // namespace vorlix
