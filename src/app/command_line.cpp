/*
 * Turns the editor's arguments into an EditorStart and moves the process into the chosen folder.
 * Parsing only records the folder and does not touch the file system; a bad one shows up when
 * EnterVaultFolder is called. Both steps report failure as text, one inside the EditorStart and
 * the other as its return value, and neither prints anything.
 */
#include "app/command_line.h"

#include <system_error>

namespace vorlix {

namespace {

constexpr std::string_view kHelp =
    "Usage: vorlix [FOLDER]\n"
    "   or: vorlix --help | --version\n"
    "Edit the one private document kept encrypted in the vault file Vorlix.bin.\n"
    "\n"
    "The vault is Vorlix.bin in FOLDER, or in the current directory when no FOLDER is given.\n"
    "Without a vault the editor asks for a new passphrase and creates one.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the editor closed normally, 1 for a usage error or a FOLDER that\n"
    "cannot be entered.\n";

// VORLIX_VERSION has to be a string literal macro, since it is joined to its neighbours at compile
// time.
constexpr std::string_view kVersionLine = "vorlix " VORLIX_VERSION "\n";

EditorStart UsageError(std::string error) {
    return EditorStart{EditorStart::Kind::UsageError, std::nullopt, std::move(error)};
}

}  // namespace

// The arguments must come without the program name, which would otherwise be taken as FOLDER.
EditorStart ParseEditorArguments(std::span<const std::string_view> arguments) {
    EditorStart start;
    std::string error;
    bool optionsEnded = false;
    for (const std::string_view argument : arguments) {
        if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            // Returning at once drops any folder or error found so far.
            return EditorStart{EditorStart::Kind::Help, std::nullopt, {}};
        }
        if (!optionsEnded && argument == "--version") {
            return EditorStart{EditorStart::Kind::Version, std::nullopt, {}};
        }
        if (!error.empty()) {
            continue;  // a later --help or --version still wins
        }
        if (!optionsEnded && argument == "--") {
            // From here on everything is a folder name, so "-- --help" names a folder called
            // --help.
            optionsEnded = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // A lone "-" is too short to count as an option and, like an empty argument, is taken
            // as the folder.
            error = "unknown option '" + std::string(argument) + "'";
        } else if (start.folder) {
            error = "only one FOLDER may be given";
        } else {
            start.folder = std::filesystem::path(argument);
        }
    }
    if (!error.empty()) {
        return UsageError(std::move(error));
    }
    return start;
}

// An empty result means success. The working directory belongs to the whole process, so relative
// paths resolve against the new folder afterwards.
std::string EnterVaultFolder(const std::filesystem::path& folder) {
    std::error_code failure;
    if (folder.empty()) {
        // An empty path is refused without asking the system, with the same kind of error as a
        // missing folder.
        failure = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        std::filesystem::current_path(folder, failure);
    }
    if (!failure) {
        return {};
    }
    return "cannot use the folder '" + folder.string() + "': " + failure.message();
}

std::string_view EditorHelp() {
    return kHelp;
}

std::string_view EditorVersionLine() {
    return kVersionLine;
}

}  // namespace vorlix
