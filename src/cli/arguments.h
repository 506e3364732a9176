#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/age/age_vault.h"

namespace vorlix::cli {

enum class Command { Open, Seal, Rekey, Check };

std::string_view CommandName(Command command);

// What the command line asks for.
struct Invocation {
    enum class Kind { Run, ProgramHelp, CommandHelp, Version };

    Kind kind = Kind::Run;
    Command command = Command::Open;  // for Run and CommandHelp
    std::filesystem::path vault;
    std::optional<std::filesystem::path> passphraseFile;
    std::optional<std::filesystem::path> newPassphraseFile;  // rekey only
    bool askPassphrase = false;                              // check only
    // seal and rekey: the format of the vault written; absent, that of the vault replaced, or
    // the classic format for a new vault.
    std::optional<VaultFormat> format;
    // seal and rekey with the strong format: the scrypt work factor of the vault written, for
    // tests that cannot spend the default's half second and 256 MiB on every vault.
    std::optional<int> workFactor;
};

// Why --work-factor is refused for a vault written in the classic format.
inline constexpr std::string_view kWorkFactorOnlyStrong =
    "--work-factor applies to the strong (age) format only";

struct ParsedArguments {
    std::optional<Invocation> invocation;  // empty on a usage error
    std::string error;                     // what is wrong, for people
    std::optional<Command> command;        // the command named, if any, to point at its help
};

// Parses the arguments after the program name:
//   --help | -h | --version
//   COMMAND [--help] [--passphrase-file FILE] [--new-passphrase-file FILE] [--ask-passphrase]
//   [--format age|classic] [--work-factor N] [VAULT]
// Options and VAULT may come in any order; "--" ends the options; option values may also be given
// as
// --option=FILE. VAULT defaults to the editor's vault file name in the current directory.
ParsedArguments ParseArguments(std::span<const std::string_view> arguments);

}  // namespace vorlix::cli
