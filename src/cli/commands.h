#pragma once

#include "cli/arguments.h"
#include "cli/outcome.h"

namespace vorlix::cli {

// Runs one command of an Invocation of kind Run. Documents go to standard output and come from
// standard input; check writes its report to standard output. Error messages are left to the
// caller.
StepResult RunCommand(const Invocation& invocation);

}  // namespace vorlix::cli
