#pragma once

#include <span>
#include <string_view>

namespace vorlix::cli {

// The whole program: parses the arguments after the program name, runs what they ask for, reports
// errors on standard error as "Error: <message>", and returns the exit status.
int RunVaultTool(std::span<const std::string_view> arguments);

}  // namespace vorlix::cli
