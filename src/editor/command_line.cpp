/*
 * Turns the program's arguments into an EditorStart and then, for a run, moves the process into
 * the folder it names. Parsing touches no file or directory, so the folder's existence is first
 * tested on entering it. Problems travel as text rather than exceptions: an empty string means
 * success, both inside the parser and from the functions that enter a folder.
 */
#include "editor/command_line.h"

#include <system_error>

namespace vorlix {

namespace {

constexpr std::string_view kHelp =
    "Usage: vorlix [FOLDER]\n"
    "   or: vorlix --home\n"
    "   or: vorlix --help | --version\n"
    "Edit the one private document kept encrypted in the vault file Vorlix.bin.\n"
    "\n"
    "The vault is Vorlix.bin in FOLDER, or in the current directory when no FOLDER is given.\n"
    "Without a vault the editor asks for a new passphrase, twice, and creates one.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --home     use the vault in the home folder ($HOME), wherever the editor starts;\n"
    "                 the application menu starts it so\n"
    "      --version  show the version and exit\n"
    "      --         end the options, so that a FOLDER may begin with '-'\n"
    "\n"
    "Exit status: 0 when the editor closed normally, 1 for a usage error, a folder that cannot\n"
    "be entered or no display. An ending signal (SIGTERM, SIGHUP, SIGINT) ends the editor by\n"
    "that signal, once unsaved text is kept in the recovery copy .Vorlix.bin.recovery.\n";

// VORLIX_VERSION has to be a string literal, since the three pieces are joined at compile time.
constexpr std::string_view kVersionLine = "vorlix " VORLIX_VERSION "\n";

EditorStart Answer(EditorStart::Kind kind, std::string error = {}) {
    EditorStart start;
    start.kind = kind;
    start.error = std::move(error);
    return start;
}

}  // namespace

EditorStart ParseEditorArguments(std::span<const std::string_view> arguments) {
    EditorStart start;
    std::string error;
    bool optionsEnded = false;
    for (const std::string_view argument : arguments) {
        if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            return Answer(EditorStart::Kind::Help);
        }
        if (!optionsEnded && argument == "--version") {
            return Answer(EditorStart::Kind::Version);
        }
        // The first mistake is the one reported: for "a b -x" the second folder sets the error and
        // -x is skipped.
        if (!error.empty()) {
            continue;  // a later --help or --version still wins
        }
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--home") {
            // Repeating --home is harmless, unlike a second FOLDER.
            start.home = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // A lone "-" is too short to count as an option and becomes the folder; so does a
            // second "--", as the first has ended the options.
            error = "unknown option '" + std::string(argument) + "'";
        } else if (start.folder) {
            error = "only one FOLDER may be given";
        } else {
            start.folder = std::filesystem::path(argument);
        }
    }
    // Checked after the loop, so the order of the two does not matter.
    if (error.empty() && start.home && start.folder) {
        error = "--home and a FOLDER cannot be given together";
    }
    if (!error.empty()) {
        return Answer(EditorStart::Kind::UsageError, std::move(error));
    }
    return start;
}

std::string EnterVaultFolder(const std::filesystem::path& folder) {
    std::error_code failure;
    // An empty argument still sets the optional folder, so it arrives here and is refused instead
    // of passing for no FOLDER.
    if (folder.empty()) {
        failure = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        std::filesystem::current_path(folder, failure);
    }
    if (!failure) {
        return {};
    }
    return "cannot use the folder '" + folder.string() + "': " + failure.message();
}

std::string EnterStartFolder(const EditorStart& start, const char* home) {
    if (start.home) {
        // The null test must come first, as a path cannot be built from a null pointer.
        if (home == nullptr || *home == '\0') {
            return "cannot use the home folder: HOME is not set";
        }
        return EnterVaultFolder(home);
    }
    if (start.folder) {
        return EnterVaultFolder(*start.folder);
    }
    return {};
}

std::string_view EditorHelp() {
    return kHelp;
}

std::string_view EditorVersionLine() {
    return kVersionLine;
}

}  // namespace vorlix
