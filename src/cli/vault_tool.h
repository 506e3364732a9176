#pragma once

#include <span>
#include <string_view>

#include "cli/standard_streams.h"

namespace vorlix::cli {

// The whole program: parses the arguments after the program name, runs what they ask for, reports
// errors on standard error as "Error: <message>", and returns the exit status. streams says which
// standard streams the program was started without.
int RunVaultTool(std::span<const std::string_view> arguments, const StandardStreams& streams);

}  // namespace vorlix::cli
