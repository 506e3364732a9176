/*
 * Turns the argument list into an Invocation, or into an error text with the command it concerns.
 * The first argument decides the path: program help and version return at once, and a command name
 * leads to one loop over the rest that fills the Invocation. Rules that involve two options are
 * checked after that loop, so the order in which they were given does not matter. Nothing here
 * touches the disk or asks anything, so what depends on the existing vault is left to the
 * commands.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "storage/vault_file.h"

namespace vorlix::cli {

namespace {

// A path from an argument's UTF-8 bytes: a path made from a narrow string would be read in the
// code page on Windows.
std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Read in both directions: ParseArguments looks up a typed name, CommandName the name of a value.
// A new Command needs a row here and a larger count, or it can't be typed and its name comes back
// empty.
constexpr std::array<std::pair<std::string_view, Command>, 4> kCommands{{
    {"open", Command::Open},
    {"seal", Command::Seal},
    {"rekey", Command::Rekey},
    {"check", Command::Check},
}};

bool IsHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h";
}

// Splits "--name=value" into name and value; other arguments come back whole with no value.
std::pair<std::string_view, std::optional<std::string_view>> SplitOption(
    std::string_view argument) {
    // The first '=' splits, so a value may itself hold one: "--passphrase-file=a=b" gives the
    // value "a=b". "--format=" gives an empty value, which is not the same as none.
    const auto equals = argument.find('=');
    if (!argument.starts_with("--") || equals == std::string_view::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

std::optional<VaultFormat> ParseFormat(std::string_view value) {
    if (value == "age") {
        return VaultFormat::Age;
    }
    if (value == "classic") {
        return VaultFormat::Classic;
    }
    return std::nullopt;
}

// A work factor a strong vault can be opened with: digits only, 1 to kAgeMaxWorkFactor.
std::optional<int> ParseWorkFactor(std::string_view value) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars takes a minus sign and stops quietly at the first non-digit, hence the extra
    // tests: "12x" parses as 12 but leaves end before the 'x'. A number too large for int arrives
    // as an error code.
    if (value.empty() || value.front() == '-' || value.front() == '+' || error != std::errc() ||
        end != value.data() + value.size() || number < 1 || number > kAgeMaxWorkFactor) {
        return std::nullopt;
    }
    return number;
}

ParsedArguments Asking(Invocation::Kind kind) {
    Invocation invocation;
    invocation.kind = kind;
    return {invocation, {}, std::nullopt};
}

// The empty invocation is what marks a failure for the caller; command stays empty while no valid
// command has been read.
ParsedArguments UsageError(std::string error, std::optional<Command> command = std::nullopt) {
    return {std::nullopt, std::move(error), command};
}

}  // namespace

std::string_view CommandName(Command command) {
    for (const auto& [name, value] : kCommands) {
        if (value == command) {
            return name;
        }
    }
    return {};
}

ParsedArguments ParseArguments(std::span<const std::string_view> arguments) {
    if (arguments.empty()) {
        return UsageError("missing command");
    }
    const std::string_view first = arguments.front();
    if (IsHelp(first)) {
        return Asking(Invocation::Kind::ProgramHelp);
    }
    if (first == "--version") {
        return Asking(Invocation::Kind::Version);
    }
    const auto named = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const auto& entry) { return entry.first == first; });
    // The command has to come first: an option placed before it ends here, even one the command
    // would accept.
    if (named == kCommands.end()) {
        return UsageError(first.starts_with("-") ? "unknown option '" + std::string(first) + "'"
                                                 : "unknown command '" + std::string(first) + "'");
    }

    Invocation invocation;
    invocation.command = named->second;
    const auto rest = arguments.subspan(1);

    // Help wins over everything else on the line, as long as it comes before "--".
    const auto optionsEnd = std::find(rest.begin(), rest.end(), std::string_view("--"));
    // This runs before any option is parsed, so help is given even when the rest of the line is
    // faulty. It compares whole arguments without knowing which are option values.
    if (std::any_of(rest.begin(), optionsEnd, IsHelp)) {
        invocation.kind = Invocation::Kind::CommandHelp;
        return {invocation, {}, invocation.command};
    }

    const auto error = [&](std::string message) {
        return UsageError(std::move(message), invocation.command);
    };
    std::optional<std::filesystem::path> vault;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string_view argument = rest[i];
        // A lone "-" is taken as a vault path, and after "--" so is anything that starts with a
        // dash: "-- -x" names the vault "-x".
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            if (vault) {
                return error("more than one vault named: '" + std::string(argument) + "'");
            }
            vault = PathOf(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        const auto [name, inlineValue] = SplitOption(argument);
        // Takes no value, so "--ask-passphrase=x" falls through to the unknown option error, as
        // does the option with a command other than check.
        if (name == "--ask-passphrase" && invocation.command == Command::Check && !inlineValue) {
            invocation.askPassphrase = true;
            continue;
        }
        const bool writes =
            invocation.command == Command::Seal || invocation.command == Command::Rekey;
        // Set for the options whose value is a path; while it stays null, the name tells below how
        // the value is parsed.
        std::optional<std::filesystem::path>* fileOption = nullptr;
        bool given = false;
        std::string_view valueName = "FILE";
        if (name == "--passphrase-file") {
            fileOption = &invocation.passphraseFile;
            given = fileOption->has_value();
        } else if (name == "--new-passphrase-file" && invocation.command == Command::Rekey) {
            fileOption = &invocation.newPassphraseFile;
            given = fileOption->has_value();
        } else if (name == "--format" && writes) {
            given = invocation.format.has_value();
            valueName = "FORMAT (age or classic)";
        } else if (name == "--work-factor" && writes) {
            given = invocation.workFactor.has_value();
            valueName = "number";
        } else {
            return error("unknown option '" + std::string(argument) + "'");
        }

        // Tested before the value is fetched, so a repeated option is reported as such even when
        // its value is missing.
        if (given) {
            return error("option '" + std::string(name) + "' given twice");
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < rest.size()) {
            // Takes the next argument whatever it looks like, a leading dash included, and moves i
            // past it so that it isn't read again as the vault: in "--work-factor 12 v" the loop
            // goes on at "v".
            value = rest[++i];
        } else {
            return error("option '" + std::string(name) + "' needs a " + std::string(valueName));
        }
        if (fileOption != nullptr) {
            *fileOption = PathOf(value);
        } else if (name == "--format") {
            invocation.format = ParseFormat(value);
            if (!invocation.format) {
                return error("unknown vault format '" + std::string(value) +
                             "'; the formats are age and classic");
            }
        } else {
            // Only --work-factor gets this far: the path options and --format were handled above,
            // other names refused earlier.
            invocation.workFactor = ParseWorkFactor(value);
            if (!invocation.workFactor) {
                return error("the work factor must be a whole number from 1 to " +
                             std::to_string(kAgeMaxWorkFactor) + ", not '" + std::string(value) +
                             "'");
            }
        }
    }

    // Refuses only an explicit classic format. With no --format the format may come from the vault
    // being replaced, so the commands test that case once they know it.
    if (invocation.workFactor && invocation.format == VaultFormat::Classic) {
        return error(std::string(kWorkFactorOnlyStrong));
    }
    if (invocation.askPassphrase && invocation.passphraseFile) {
        return error("--ask-passphrase and --passphrase-file exclude each other");
    }
    invocation.vault = vault.value_or(std::filesystem::path(kVaultFileName));
    return {invocation, {}, invocation.command};
}

}  // namespace vorlix::cli
