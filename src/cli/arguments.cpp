#include "cli/arguments.h"

#include <algorithm>
#include <array>
#include <utility>

#include "vault/vault_file.h"

namespace vorlix::cli {

namespace {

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
    const auto equals = argument.find('=');
    if (!argument.starts_with("--") || equals == std::string_view::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

ParsedArguments Asking(Invocation::Kind kind) {
    Invocation invocation;
    invocation.kind = kind;
    return {invocation, {}, std::nullopt};
}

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
    if (named == kCommands.end()) {
        return UsageError(first.starts_with("-") ? "unknown option '" + std::string(first) + "'"
                                                 : "unknown command '" + std::string(first) + "'");
    }

    Invocation invocation;
    invocation.command = named->second;
    const auto rest = arguments.subspan(1);

    // Help wins over everything else on the line, as long as it comes before "--".
    const auto optionsEnd = std::find(rest.begin(), rest.end(), std::string_view("--"));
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
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            if (vault) {
                return error("more than one vault named: '" + std::string(argument) + "'");
            }
            vault = std::filesystem::path(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        const auto [name, inlineValue] = SplitOption(argument);
        std::optional<std::filesystem::path>* fileOption = nullptr;
        if (name == "--passphrase-file") {
            fileOption = &invocation.passphraseFile;
        } else if (name == "--new-passphrase-file" && invocation.command == Command::Rekey) {
            fileOption = &invocation.newPassphraseFile;
        } else if (name == "--ask-passphrase" && invocation.command == Command::Check &&
                   !inlineValue) {
            invocation.askPassphrase = true;
            continue;
        } else {
            return error("unknown option '" + std::string(argument) + "'");
        }

        if (fileOption->has_value()) {
            return error("option '" + std::string(name) + "' given twice");
        }
        if (inlineValue) {
            *fileOption = std::filesystem::path(*inlineValue);
        } else if (i + 1 < rest.size()) {
            *fileOption = std::filesystem::path(rest[++i]);
        } else {
            return error("option '" + std::string(name) + "' needs a FILE");
        }
    }

    if (invocation.askPassphrase && invocation.passphraseFile) {
        return error("--ask-passphrase and --passphrase-file exclude each other");
    }
    invocation.vault = vault.value_or(std::filesystem::path(kVaultFileName));
    return {invocation, {}, invocation.command};
}

}  // namespace vorlix::cli
