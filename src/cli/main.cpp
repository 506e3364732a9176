// vorlix-vault: the command-line companion of the Vorlix editor.

#include <csignal>
#include <string_view>
#include <vector>

#include "cli/standard_streams.h"
#include "cli/vault_tool.h"

int main(int argc, char** argv) {
    // Before anything is opened, so that no file takes the number of a closed standard stream.
    const vorlix::cli::StandardStreams streams = vorlix::cli::FillClosedStandardStreams();
    // A reader that goes away must show up as a write error (exit status 4), not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vorlix::cli::RunVaultTool(arguments, streams);
}
