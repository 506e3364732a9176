// vorlix-vault: the command-line companion of the Vorlix editor.

#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/outcome.h"
#include "cli/standard_streams.h"
#include "cli/vault_tool.h"
#include "crypto/crypto_memory.h"
#include "storage/process_guard.h"

int main(int argc, char** argv) {
    // Before the cryptographic library allocates anything: scrypt's buffer in huge pages.
    vorlix::UseHugePagesForLargeCryptoBuffers();
    // First of all, before a passphrase or a document can be in memory: no core dumps, SIGXFSZ
    // turned into a failed write, and a save's named temporary file removed by an ending signal.
    const std::string guardProblem = vorlix::GuardProcess();
    vorlix::RemoveTemporaryFileOnEndingSignals();
    // Before anything is opened, so that no file takes the number of a closed standard stream.
    const vorlix::cli::StandardStreams streams = vorlix::cli::FillClosedStandardStreams();
    if (!guardProblem.empty()) {
        std::cerr << "Error: " << guardProblem << '\n';
        return static_cast<int>(vorlix::cli::ExitStatus::FileError);
    }
    // A reader that goes away must show up as a write error (exit status 4), not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vorlix::cli::RunVaultTool(arguments, streams);
}
