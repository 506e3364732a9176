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
#if defined(_WIN32)
#include "cli/windows_console.h"
#endif

int main(int argc, char** argv) {
#if !defined(_WIN32)
    // Before the cryptographic library allocates anything: scrypt's buffer in huge pages.
    vorlix::UseHugePagesForLargeCryptoBuffers();
#endif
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
#if defined(_WIN32)
    // Windows hands main its arguments in the code page; the UTF-16 command line holds them whole.
    static_cast<void>(argc);
    static_cast<void>(argv);
    vorlix::cli::PrepareStandardStreams();
    const std::vector<std::string> utf8 = vorlix::cli::Utf8Arguments();
    const std::vector<std::string_view> arguments(utf8.begin(), utf8.end());
#else
    // A reader that goes away must show up as a write error (exit status 4), not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
    return vorlix::cli::RunVaultTool(arguments, streams);
}
