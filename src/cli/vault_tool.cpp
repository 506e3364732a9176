/*
 * Parses the arguments, carries out what they ask for and boils the outcome down to one exit
 * status. Help and version requests end in a single write to standard output, while a command runs
 * inside the try block, where two kinds of exception become file errors. Reported failures leave
 * through helpers that write to std::cerr and hand back the status to return.
 */
#include "cli/vault_tool.h"

#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <system_error>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/descriptor_io.h"
#include "cli/help_text.h"
#include "cli/outcome.h"

namespace vorlix::cli {

namespace {

int Report(const Failure& failure) {
    std::cerr << "Error: " << failure.message << '\n';
    return static_cast<int>(failure.status);
}

int ReportUsage(const ParsedArguments& parsed) {
    std::cerr << "Error: " << parsed.error << '\n';
    std::cerr << "Try '" << kProgramName;
    // The command can be known even though its arguments were wrong; the hint then points to that
    // command's own help, not the program's.
    if (parsed.command) {
        std::cerr << ' ' << CommandName(*parsed.command);
    }
    std::cerr << " --help' for more information.\n";
    return static_cast<int>(ExitStatus::UsageError);
}

// The closed flag is tested first because the descriptor may by then lead to NUL, where a write
// would succeed and the text vanish without an error.
int Print(std::string_view text, const StandardStreams& streams) {
    if (streams.outputClosed) {
        return Report({ExitStatus::FileError,
                       "cannot write standard output: the program was started without one"});
    }
    if (const std::error_code error = WriteToDescriptor(STDOUT_FILENO, text)) {
        return Report({ExitStatus::FileError, "cannot write standard output: " + error.message()});
    }
    return static_cast<int>(ExitStatus::Success);
}

}  // namespace

int RunVaultTool(std::span<const std::string_view> arguments, const StandardStreams& streams) {
    const ParsedArguments parsed = ParseArguments(arguments);
    if (!parsed.invocation) {
        return ReportUsage(parsed);
    }
    const Invocation& invocation = *parsed.invocation;
    switch (invocation.kind) {
        case Invocation::Kind::ProgramHelp:
            return Print(ProgramHelp(), streams);
        case Invocation::Kind::CommandHelp:
            return Print(CommandHelp(invocation.command), streams);
        case Invocation::Kind::Version:
            return Print(VersionLine(), streams);
        case Invocation::Kind::Run:
            break;
    }
    try {
        // A StepResult holds a value only on failure, so the true branch is the error path.
        if (const StepResult failure = RunCommand(invocation, streams)) {
            return Report(*failure);
        }
        return static_cast<int>(ExitStatus::Success);
    } catch (const std::bad_alloc&) {
        // A document or vault too large to hold in memory.
        return Report({ExitStatus::FileError, "out of memory"});
    } catch (const std::system_error& error) {
        // The random source for a fresh start block failed; nothing was written.
        return Report({ExitStatus::FileError, error.what()});
    }
}

}  // namespace vorlix::cli
