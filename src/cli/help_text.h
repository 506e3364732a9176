#pragma once

#include <string_view>

#include "cli/arguments.h"

namespace vorlix::cli {

inline constexpr std::string_view kProgramName = "vorlix-vault";

std::string_view ProgramHelp();
std::string_view CommandHelp(Command command);
// "vorlix-vault" and the version, one line.
std::string_view VersionLine();

}  // namespace vorlix::cli
