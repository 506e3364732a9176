#pragma once

#include "cli/arguments.h"
#include "cli/outcome.h"
#include "cli/standard_streams.h"

namespace vorlix::cli {

// Runs one command of the tool. Everything it shows goes to standard output only on success;
// failures come back as the message and exit status for standard error. streams says which
// standard streams the program was started without: a command that needs one of them refuses.
StepResult RunCommand(const Invocation& invocation, const StandardStreams& streams);

}  // namespace vorlix::cli
