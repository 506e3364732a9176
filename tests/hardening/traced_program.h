#pragma once

// Runs a program under strace, in a folder of its own, with a file as its standard input, and
// reads back the trace strace wrote: the system calls every thread made.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool_runner.h"

namespace vorlix::testing {

// A run that has not ended by then is killed and counts as a failure: a hang guard only, far
// longer than any run here takes on a busy machine.
inline constexpr std::chrono::seconds kRunBound{30};

struct ProgramStart {
    std::vector<std::string> command;  // the program's path, then its arguments
    std::filesystem::path folder;      // its current directory
    std::filesystem::path input = "/dev/null";
    std::filesystem::path log = "/dev/null";  // its standard output and standard error
};

// How a run ended; timedOut says it outlasted its bound and was killed.
struct RunEnding : ToolEnding {
    bool timedOut = false;
};

// Runs the command in a process group of its own and waits for it at most bound; a run that takes
// longer is killed with its whole group (strace and the program it traces). Throws
// std::system_error when the run cannot be started.
RunEnding RunBounded(const ProgramStart& start, std::chrono::seconds bound = kRunBound);

// strace and the options that follow every thread and write the trace to traceFile, before the
// traced command.
std::vector<std::string> StraceCommand(const std::string& traceFile,
                                       const std::vector<std::string>& options = {});

// One system call of a trace: the thread that made it, its name, its arguments as strace shows
// them, and what it returned ("?" when it never returned, empty when the trace ended during it).
struct SystemCall {
    int thread = 0;
    std::string name;
    std::string arguments;
    std::string result;
};

// The calls of a trace written by strace -f -o, in the order they ended. A call that another
// thread's call interrupted in the trace ("<unfinished ...>", then "<... name resumed>") is one
// call; one still unfinished when the trace ends comes last.
std::vector<SystemCall> ReadTrace(const std::filesystem::path& traceFile);

// The quoted strings among a call's arguments (paths, say), without their quotes.
std::vector<std::string> QuotedArguments(std::string_view arguments);

}  // namespace vorlix::testing
